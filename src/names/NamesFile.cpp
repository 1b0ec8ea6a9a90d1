#include "names/NamesFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaroute {

namespace {

std::string quoted(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : text) {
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

// Just the JSON this file needs: one object of string arrays. Anything else is an error.
class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool atEnd() {
        skipBlanks();
        return pos_ == text_.size();
    }
    bool take(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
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
                    if (!code) return std::nullopt;
                    if (*code >= 0xD800 && *code < 0xDC00) {
                        if (text_.compare(pos_, 2, "\\u") != 0) return std::nullopt;
                        pos_ += 2;
                        const auto low = hex4();
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                        code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (*code >= 0xDC00 && *code < 0xE000) {
                        return std::nullopt;
                    }
                    appendUtf8(out, *code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::size_t position() const { return pos_; }

  private:
    void skipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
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

    const std::string& text_;
    std::size_t pos_ = 0;
};

std::string notJson(const Reader& reader) {
    return "The file is not valid names JSON (at character " + std::to_string(reader.position() + 1) + ").";
}

}  // namespace

std::string exportNames(const MatrixNames& names) {
    std::string out = "{\n";
    for (const bool input : {true, false}) {
        out += input ? "  \"inputs\": [" : "  \"outputs\": [";
        const auto& side = input ? names.inputs : names.outputs;
        for (std::size_t i = 0; i < side.size(); ++i) out += (i > 0 ? ", " : "") + quoted(side[i]);
        out += input ? "],\n" : "]\n";
    }
    return out + "}\n";
}

std::variant<MatrixNames, std::string> importNames(const std::string& text) {
    MatrixNames names;
    Reader reader(text);
    if (!reader.take('{')) return notJson(reader);
    bool seen[2] = {false, false};
    if (!reader.take('}')) {
        do {
            const auto key = reader.string();
            if (!key || !reader.take(':')) return notJson(reader);
            const bool input = *key == "inputs";
            if (!input && *key != "outputs") return "The file holds an unknown key \"" + *key + "\".";
            if (seen[input ? 0 : 1]) return "The file holds the key \"" + *key + "\" twice.";
            seen[input ? 0 : 1] = true;
            if (!reader.take('[')) return "The value of \"" + *key + "\" is not a list of names.";
            std::vector<std::string> values;
            if (!reader.take(']')) {
                do {
                    const auto value = reader.string();
                    if (!value) return notJson(reader);
                    values.push_back(*value);
                } while (reader.take(','));
                if (!reader.take(']')) return notJson(reader);
            }
            if (values.size() > static_cast<std::size_t>(MatrixNames::kPorts))
                return std::string("The file names more than 8 ") + (input ? "inputs." : "outputs.");
            auto& side = input ? names.inputs : names.outputs;
            for (std::size_t i = 0; i < values.size(); ++i) side[i] = values[i];
        } while (reader.take(','));
        if (!reader.take('}')) return notJson(reader);
    }
    if (!reader.atEnd()) return notJson(reader);
    if (const auto problem = namesProblem(names)) return *problem;
    return names;
}

}  // namespace tessaroute
