/*
 * Keeps the presets as cell texts and converts a row to and from a PresetTable and the
 * comma-separated form used by the settings. Cells count inputs from 1 while table entries count
 * from 0, so fillRow() adds one and entryFromCell() takes it off again.
 */
#include "matrix/PresetList.h"

#include "matrix/PresetTable.h"

namespace tessaroute {

PresetList::PresetList() {
    for (int row = 0; row < kRows; ++row) cells_[row][0] = "Setting" + std::to_string(row + 1);
}

// The column number doubles as the output number, since column 0 is the name. An entry of 2 is
// written as "3".
void PresetList::fillRow(int row, const PresetTable& table) {
    for (int c = 1; c < kColumns; ++c)
        setCell(row, c,
                table.entry(c) < matrix::kInputs ? std::to_string(table.plannedInput(c)) : std::string());
}

void PresetList::loadRow(int row, PresetTable& table) const {
    for (int c = 1; c < kColumns; ++c) {
        const std::string& text = cell(row, c);
        // An empty cell leaves the table's entry for that output as it was.
        if (!text.empty()) table.set(c, entryFromCell(text));
    }
}

std::string PresetList::inputsText(int row) const {
    std::string text;
    for (int c = 1; c < kColumns; ++c) {
        if (c > 1) text += ',';
        text += cell(row, c);
    }
    return text;
}

bool PresetList::restoreRow(int row, const std::string& name, const std::string& inputs) {
    if (name.empty() || name.size() > kLongestName) return false;
    // The cells are gathered in a local copy, so a failure halfway leaves the row untouched.
    std::array<std::string, kColumns> cells;
    cells[0] = name;
    std::size_t start = 0;
    for (int c = 1; c < kColumns; ++c) {
        const std::size_t comma = inputs.find(',', start);
        const bool last = c == kColumns - 1;
        // Eight cells: a comma after each but the last, none after it.
        if (last != (comma == std::string::npos)) return false;
        const std::string text = inputs.substr(start, last ? std::string::npos : comma - start);
        if (!text.empty() && (text.size() != 1 || text[0] < '1' || text[0] > '0' + matrix::kInputs))
            return false;
        cells[c] = text;
        // After the last cell comma is npos and this wraps to 0, but the loop ends before start is
        // used again.
        start = comma + 1;
    }
    cells_.at(row) = cells;
    return true;
}

std::uint8_t PresetList::entryFromCell(const std::string& text) {
    const char ch = text.empty() ? '\0' : text.front();
    int value = 16;
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
        value = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
        value = ch - 'a' + 10;
    // "3" gives 2, "0" wraps to 0xFF and a character that is no digit gives 15.
    return static_cast<std::uint8_t>(value - 1);
}

const char* PresetList::columnTitle(int column) {
    static constexpr const char* kTitles[kColumns] = {"",        "Output1", "Output2", "Output3", "Output4",
                                                      "Output5", "Output6", "Output7", "Output8"};
    return kTitles[column];
}

}  // namespace tessaroute
