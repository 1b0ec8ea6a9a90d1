/*
 * Reads a whole text into a Json tree by recursive descent, or gives one message saying where and
 * why it stopped. parse() picks the reader from the next character, and list() and object() call
 * back into it one level deeper. All of them share one scanner, and each leaves it just after what
 * it has read, where the next one goes on. A failure travels up as an empty optional until
 * parseJson() turns it into the message.
 */
#include "json/Json.h"

namespace tessaroute {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

class Parser {
  public:
    explicit Parser(const std::string& text) : in_(text) {}

    std::optional<Json> document() {
        auto value = parse(0);
        if (!value) return std::nullopt;
        if (!in_.atEnd()) return fail("text after the end");
        return value;
    }
    std::string error() const { return "at character " + std::to_string(errorAt_ + 1) + ": " + why_; }

  private:
    // Keeps the first reason and its position, so a later call cannot cover up the original cause.
    // Returning nullopt_t lets functions with different optional types return the result directly.
    std::nullopt_t fail(const char* why) {
        if (why_.empty()) {
            why_ = why;
            errorAt_ = in_.position();
        }
        return std::nullopt;
    }

    std::optional<Json> parse(int depth) {
        // The outermost value has depth 0, so a value sixteen levels inside it is still read and
        // one at seventeen is refused.
        if (depth > kMaxJsonDepth) return fail("nested too deeply");
        in_.skipBlanks();
        if (!in_.more()) return fail("a value is missing");
        const char c = in_.peek();
        if (c == '{') return object(depth);
        if (c == '[') return list(depth);
        if (c == '"') {
            auto s = string();
            if (!s) return std::nullopt;
            return Json{*s};
        }
        if (c == '-' || isDigit(c)) return number();
        if (in_.word("null")) return Json{nullptr};
        if (in_.word("true")) return Json{true};
        if (in_.word("false")) return Json{false};
        return fail("not a JSON value");
    }

    std::optional<Json> number() {
        const bool negative = in_.peek() == '-';
        if (negative) in_.advance();
        if (!isDigit(in_.peek())) return fail("not a number");
        // A zero may only stand alone: "0" and "-0" both give 0, while "01" fails here.
        if (in_.peek() == '0' && isDigit(in_.peek(1))) return fail("a number with a leading zero");
        std::int64_t n = 0;
        int digits = 0;
        while (isDigit(in_.peek())) {
            // Tested before the digit is added, so a sixteenth digit fails. Fifteen digits stay
            // far below the limit of a 64-bit integer, so neither the multiplication nor the
            // negation can overflow.
            if (++digits > 15) return fail("a number too large");
            n = n * 10 + (in_.peek() - '0');
            in_.advance();
        }
        // Without this, the 1 of "[1.5]" would be accepted and the error would then complain of a
        // list without its end.
        const char after = in_.peek();
        if (after == '.' || after == 'e' || after == 'E') return fail("not a whole number");
        return Json{negative ? -n : n};
    }

    std::optional<std::string> string() {
        const char* why = "";
        auto s = in_.string(why);
        if (!s) return fail(why);
        return s;
    }

    std::optional<Json> list(int depth) {
        in_.take('[');
        Json::List items;
        if (in_.take(']')) return Json{std::move(items)};
        // A comma demands another item: for "[1,]" parse() meets the bracket and fails with "not a
        // JSON value".
        do {
            auto item = parse(depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        } while (in_.take(','));
        if (!in_.take(']')) return fail("a list without its end");
        return Json{std::move(items)};
    }

    std::optional<Json> object(int depth) {
        in_.take('{');
        Json::Object members;
        if (in_.take('}')) return Json{std::move(members)};
        do {
            auto key = string();
            if (!key) return std::nullopt;
            // Compares the decoded keys, so two spellings of the same key also clash. It runs
            // before the value is read, which puts the error position right after the second key.
            for (const auto& member : members)
                if (member.first == *key) return fail("a key given twice");
            if (!in_.take(':')) return fail("a colon is missing");
            auto value = parse(depth + 1);
            if (!value) return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*value));
        } while (in_.take(','));
        if (!in_.take('}')) return fail("an object without its end");
        return Json{std::move(members)};
    }

    JsonScanner in_;
    std::size_t errorAt_ = 0;
    std::string why_;
};

}  // namespace

std::variant<Json, std::string> parseJson(const std::string& text) {
    Parser parser(text);
    auto value = parser.document();
    if (!value) return parser.error();
    return std::move(*value);
}

}  // namespace tessaroute
