#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroute {

// The lexical layer of the program's JSON files: a cursor over the text that skips blanks, takes
// punctuation and words and reads string literals. The backup file builds a tree on it, the names
// file reads its one fixed shape straight off it; both name a fault by the cursor's position.
class JsonScanner {
  public:
    explicit JsonScanner(const std::string& text) : text_(text) {}

    void skipBlanks();
    // After blanks: takes c when it stands next.
    bool take(char c);
    // At the cursor, no blanks skipped: takes w when it stands next.
    bool word(std::string_view w);
    // After blanks: nothing is left.
    bool atEnd();

    bool more() const { return pos_ < text_.size(); }
    // The character `ahead` places on, or '\0' past the end.
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void advance() { ++pos_; }
    std::size_t position() const { return pos_; }

    // After blanks: a string literal as UTF-8, or nothing with `why` set and the cursor where the
    // fault stands.
    std::optional<std::string> string(const char*& why);

  private:
    std::optional<std::uint32_t> hex4();

    const std::string& text_;
    std::size_t pos_ = 0;
};

// A JSON string literal of UTF-8 text.
std::string jsonQuoted(const std::string& text);

}  // namespace tessaroute
