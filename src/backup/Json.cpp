/*
 * Parses JSON text into a Json value, and quotes strings for writing it. One Parser walks the text
 * from left to right with a single position: parse() picks a reader by the next character, and
 * lists and objects call parse() again one level deeper. The first problem records its reason and
 * place, and the empty result passes up through the callers until parseJson() returns the message
 * instead of a value. It takes less than the JSON standard allows: whole numbers of at most 15
 * digits, no repeated keys and a limited depth.
 */
#include "backup/Json.h"

namespace tessaroute::backup {

namespace {

// Splits the code into groups of six bits, lowest in the last byte, and marks the first byte with
// the length. 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The caller has
// already joined or refused surrogates, so none is encoded here.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Holds the text by reference, so the text must outlive the parser. A parser serves one document,
// as neither the position nor the error is ever reset.
class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    std::optional<Json> document() {
        auto value = parse(0);
        if (!value) return std::nullopt;
        skipBlanks();
        if (pos_ != text_.size()) return fail("text after the end");
        return value;
    }
    // The place is counted in bytes from 1, so a character of several bytes moves it on by more
    // than one.
    std::string error() const { return "at character " + std::to_string(errorAt_ + 1) + ": " + why_; }

  private:
    std::nullopt_t fail(const char* why) {
        // Only the first reason is kept, since it is the one nearest the cause. The nullopt
        // returned fits the optional of whichever reader failed.
        if (why_.empty()) {
            why_ = why;
            errorAt_ = pos_;
        }
        return std::nullopt;
    }
    void skipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: in "nullx" the null is taken, and the x is refused
    // by whoever reads on, here as text after the end.
    bool word(const char* w) {
        const std::string_view view(w);
        if (text_.compare(pos_, view.size(), view) != 0) return false;
        pos_ += view.size();
        return true;
    }

    std::optional<Json> parse(int depth) {
        // Bounds the recursion, so deeply nested input ends in an error instead of exhausting the
        // stack. The document itself is depth 0, and a value at exactly kMaxJsonDepth still
        // passes.
        if (depth > kMaxJsonDepth) return fail("nested too deeply");
        skipBlanks();
        if (pos_ >= text_.size()) return fail("a value is missing");
        const char c = text_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return list(depth);
        if (c == '"') {
            auto s = string();
            if (!s) return std::nullopt;
            return Json{*s};
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        if (word("null")) return Json{nullptr};
        if (word("true")) return Json{true};
        if (word("false")) return Json{false};
        return fail("not a JSON value");
    }

    std::optional<Json> number() {
        const bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return fail("not a number");
        // "0" and "-0" pass, "07" does not.
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9')
            return fail("a number with a leading zero");
        std::int64_t n = 0;
        int digits = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // Stopping at the sixteenth digit keeps n far below the limit of 64 bits, so neither
            // the multiplication nor the negation can overflow.
            if (++digits > 15) return fail("a number too large");
            n = n * 10 + (text_[pos_++] - '0');
        }
        // Refused by name; otherwise 1.5 would be read as 1 and the error would blame the text
        // after it.
        if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E'))
            return fail("not a whole number");
        return Json{negative ? -n : n};
    }

    // Reads four hex digits of either case, "00e9" giving 233. It records no reason itself; the
    // caller words the failure, as a bad second half means something else than a bad first.
    std::optional<std::uint32_t> hex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return code;
    }

    std::optional<std::string> string() {
        if (!take('"')) return fail("a string is missing");
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text,
            // would be negative there and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character leaves the loop and is reported as a string
            // without its end.
            if (pos_ >= text_.size()) break;
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto code = hex4();
                    if (!code) return fail("a bad \\u escape");
                    if (*code >= 0xD800 && *code < 0xDC00) {
                        if (text_.compare(pos_, 2, "\\u") != 0) return fail("a lone surrogate");
                        pos_ += 2;
                        const auto low = hex4();
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return fail("a lone surrogate");
                        code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (*code >= 0xDC00 && *code < 0xE000) {
                        return fail("a lone surrogate");
                    }
                    appendUtf8(out, *code);
                    break;
                }
                default:
                    return fail("a bad escape");
            }
        }
        return fail("a string without its end");
    }

    std::optional<Json> list(int depth) {
        take('[');
        Json::List items;
        // The empty list is settled before the loop, so a comma always demands another item:
        // "[1,]" fails because "]" is not a value.
        if (take(']')) return Json{std::move(items)};
        do {
            auto item = parse(depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        } while (take(','));
        if (!take(']')) return fail("a list without its end");
        return Json{std::move(items)};
    }

    std::optional<Json> object(int depth) {
        take('{');
        Json::Object members;
        if (take('}')) return Json{std::move(members)};
        do {
            skipBlanks();
            auto key = string();
            if (!key) return std::nullopt;
            for (const auto& member : members)
                if (member.first == *key) return fail("a key given twice");
            if (!take(':')) return fail("a colon is missing");
            auto value = parse(depth + 1);
            if (!value) return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*value));
        } while (take(','));
        if (!take('}')) return fail("an object without its end");
        return Json{std::move(members)};
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    std::size_t errorAt_ = 0;
    std::string why_;
};

}  // namespace

// Gives the value, or the parser's message with its place; a caller tells them apart by the type
// held.
std::variant<Json, std::string> parseJson(const std::string& text) {
    Parser parser(text);
    auto value = parser.document();
    if (!value) return parser.error();
    return std::move(*value);
}

std::string jsonQuoted(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // Unsigned, so that bytes of 0x80 and above miss the control branch and the shift below gives
    // a valid index into kHex.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace tessaroute::backup
