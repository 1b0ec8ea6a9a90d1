/*
 * Turns a set of names into JSON text and back. The import walks the text once with a JsonScanner,
 * returns at the first fault with a message for the operator, and puts the finished set through
 * namesProblem(), so a caller gets either a complete accepted set or a reason.
 */
#include "names/NamesFile.h"

#include <optional>
#include <vector>

#include "json/JsonScanner.h"

namespace tessaroute {

namespace {

// Adds 1 so that the count starts at one: a fault at position 0 reads "at character 1".
std::string notJson(const JsonScanner& reader) {
    return "The file is not valid names JSON (at character " + std::to_string(reader.position() + 1) + ").";
}

// A name, or nothing with the reader where the fault stands.
std::optional<std::string> name(JsonScanner& reader) {
    // The scanner's own reason is dropped; callers report the position through notJson() instead.
    const char* why = "";
    return reader.string(why);
}

}  // namespace

std::string exportNames(const MatrixNames& names) {
    std::string out = "{\n";
    for (const bool input : {true, false}) {
        out += input ? "  \"inputs\": [" : "  \"outputs\": [";
        const auto& side = input ? names.inputs : names.outputs;
        // All eight names are written, empty ones as "", because a name's place in the list is its
        // port number.
        for (std::size_t i = 0; i < side.size(); ++i) out += (i > 0 ? ", " : "") + jsonQuoted(side[i]);
        out += input ? "],\n" : "]\n";
    }
    return out + "}\n";
}

std::variant<MatrixNames, std::string> importNames(const std::string& text) {
    MatrixNames names;
    JsonScanner reader(text);
    if (!reader.take('{')) return notJson(reader);
    // Index 0 is for "inputs" and 1 for "outputs"; without this a repeated key would overwrite the
    // first list.
    bool seen[2] = {false, false};
    // Both keys are optional: "{}" skips the loop, and a side that is not given keeps its empty
    // names.
    if (!reader.take('}')) {
        do {
            const auto key = name(reader);
            if (!key || !reader.take(':')) return notJson(reader);
            const bool input = *key == "inputs";
            if (!input && *key != "outputs") return "The file holds an unknown key \"" + *key + "\".";
            if (seen[input ? 0 : 1]) return "The file holds the key \"" + *key + "\" twice.";
            seen[input ? 0 : 1] = true;
            if (!reader.take('[')) return "The value of \"" + *key + "\" is not a list of names.";
            std::vector<std::string> values;
            if (!reader.take(']')) {
                // After a comma another string must follow, so ["Laptop",] is refused.
                do {
                    const auto value = name(reader);
                    if (!value) return notJson(reader);
                    values.push_back(*value);
                } while (reader.take(','));
                if (!reader.take(']')) return notJson(reader);
            }
            // Must come before the copy, since operator[] on the array checks no bounds. Nine
            // values are refused; three fill ports 1 to 3 and leave the rest empty.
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
