#include "json/JsonScanner.h"

namespace tessaroute {

namespace {

// Uses one to four bytes depending on the size of the code point: the first byte holds a length
// mark and the top bits, each later one 0x80 plus six bits. U+20AC takes the three-byte branch and
// gives 0xE2, 0x82, 0xAC. Surrogates are not filtered here; string() has to do that first.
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

}  // namespace

void JsonScanner::skipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
        ++pos_;
}

// Without a match the character stays unread, but the blanks before it are skipped all the same,
// so callers can try one character after another.
bool JsonScanner::take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

// Does not look at what follows: "nullx" matches "null" and leaves the x for the next read.
bool JsonScanner::word(std::string_view w) {
    if (text_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
}

bool JsonScanner::atEnd() {
    skipBlanks();
    return pos_ == text_.size();
}

std::optional<std::uint32_t> JsonScanner::hex4() {
    // Checked once for all four digits, so the loop can index without a test of its own.
    if (pos_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text_[pos_++];
        // Moves the earlier digits up to make room for the next: "00e9" ends as 0xE9.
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

std::optional<std::string> JsonScanner::string(const char*& why) {
    if (!take('"')) {
        why = "a string is missing";
        return std::nullopt;
    }
    std::string out;
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '"') return out;
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative; without the cast
        // they would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            why = "a control character in a string";
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // The text ends right after a backslash, which is reported as a string without its end.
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
                if (!code) {
                    why = "a bad \\u escape";
                    return std::nullopt;
                }
                if (*code >= 0xD800 && *code < 0xDC00) {
                    if (text_.compare(pos_, 2, "\\u") != 0) {
                        why = "a lone surrogate";
                        return std::nullopt;
                    }
                    pos_ += 2;
                    const auto low = hex4();
                    if (!low || *low < 0xDC00 || *low >= 0xE000) {
                        why = "a lone surrogate";
                        return std::nullopt;
                    }
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200, which is 0x1F600.
                    code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                } else if (*code >= 0xDC00 && *code < 0xE000) {
                    why = "a lone surrogate";
                    return std::nullopt;
                }
                appendUtf8(out, *code);
                break;
            }
            default:
                why = "a bad escape";
                return std::nullopt;
        }
    }
    why = "a string without its end";
    return std::nullopt;
}

std::string jsonQuoted(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up fall into the last branch and are copied
    // unchanged.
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

}  // namespace tessaroute
