/*
 * Compares two matrix set-ups field by field and words each mismatch as a line of text. Both sides
 * are compared with the types' own equality, and the text is built only once a mismatch is found.
 * A Difference also carries its field and index, so a caller can act on it without parsing the
 * text.
 */
#include "backup/BackupDiff.h"

namespace tessaroute::backup {

namespace {

// The missing quotes tell an empty name from one that really reads "no name".
std::string quotedName(const std::string& name) {
    return name.empty() ? "no name" : "\"" + name + "\"";
}

// Lists the inputs in output order, with a dash where the preset stores 0: inputs 1, 0, 3 begin
// the list as 1,-,3.
std::string presetText(const Preset& preset) {
    std::string text = quotedName(preset.name) + " ";
    for (std::size_t i = 0; i < preset.inputs.size(); ++i)
        text += (i > 0 ? "," : "") +
                (preset.inputs[i] == 0 ? std::string("-") : std::to_string(preset.inputs[i]));
    return text;
}

std::string networkText(const NetworkRecord& n) {
    return n.address + " mask " + n.mask + " gateway " + n.gateway + " MAC " + n.mac;
}

std::string line(const std::string& what, const std::string& here, const std::string& file) {
    return what + ": " + here + " here, " + file + " in the file";
}

}  // namespace

// Ports and rows count from 1 in the results but from 0 in the arrays: k = 2 reads routes[1] and
// is named output B. Only the names are fetched by their number from 1.
std::vector<Difference> differences(const MatrixBackup& here, const MatrixBackup& file) {
    using Field = Difference::Field;
    std::vector<Difference> found;
    for (int k = 1; k <= kPorts; ++k) {
        // A 0 on the matrix side means no input was read for that output, and the text says so.
        const int a = here.routes[k - 1];
        const int b = file.routes[k - 1];
        if (a != b)
            found.push_back({Field::Route, k,
                             line(std::string("output ") + static_cast<char>('A' + k - 1),
                                  a == 0 ? "no input read" : "input " + std::to_string(a),
                                  "input " + std::to_string(b))});
    }
    for (int n = 1; n <= kPorts; ++n) {
        const InputEdid& a = here.edids[n - 1];
        const InputEdid& b = file.edids[n - 1];
        if (!(a == b)) found.push_back({Field::Edid, n, line("IN" + std::to_string(n), a.text(), b.text())});
    }
    for (int n = 1; n <= kPorts; ++n)
        if (here.names.input(n) != file.names.input(n))
            found.push_back({Field::InputName, n,
                             line("name of input " + std::to_string(n), quotedName(here.names.input(n)),
                                  quotedName(file.names.input(n)))});
    for (int n = 1; n <= kPorts; ++n)
        if (here.names.output(n) != file.names.output(n))
            found.push_back({Field::OutputName, n,
                             line(std::string("name of output ") + static_cast<char>('A' + n - 1),
                                  quotedName(here.names.output(n)), quotedName(file.names.output(n)))});
    for (int row = 1; row <= kPorts; ++row)
        if (!(here.presets[row - 1] == file.presets[row - 1]))
            found.push_back({Field::Preset, row,
                             line("preset " + std::to_string(row), presetText(here.presets[row - 1]),
                                  presetText(file.presets[row - 1]))});
    // Both optionals are tested before they are dereferenced. Index 0 marks that the record
    // belongs to no port.
    if (here.network && file.network && !(*here.network == *file.network))
        found.push_back(
            {Field::Network, 0, line("network", networkText(*here.network), networkText(*file.network))});
    return found;
}

std::vector<std::string> comparisonLines(const std::vector<Difference>& differences) {
    // An empty result would look like a comparison that never ran, so equality gets a line of its
    // own.
    if (differences.empty()) return {"matches"};
    std::vector<std::string> lines;
    for (const Difference& d : differences) lines.push_back(d.text);
    return lines;
}

}  // namespace tessaroute::backup
