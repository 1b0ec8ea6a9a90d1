/*
 * Writes a result's fields as one JSON object on a single line, in the order in which they were
 * added; no fields give an empty object.
 */
#include "cli/CliOutput.h"

#include <cstdio>

namespace tessaroute::cli {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are copied unchanged; as negative
    // chars they would pass the control character test below.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string Result::json() const {
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ",";
        out += quoted(fields[i].first) + ":";
        const Value& v = fields[i].second;
        // The type held in the variant decides the form: text is quoted, numbers and booleans are
        // not.
        if (const auto* s = std::get_if<std::string>(&v))
            out += quoted(*s);
        else if (const auto* n = std::get_if<int>(&v))
            out += std::to_string(*n);
        else
            out += std::get<bool>(v) ? "true" : "false";
    }
    return out + "}";
}

}  // namespace tessaroute::cli
