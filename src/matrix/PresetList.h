#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "matrix/MatrixTimers.h"

namespace tessaroute {

class PresetTable;

// The texts of the presets list: eight rows "Setting1".."Setting8", column 0 the name, columns
// 1..8 the input of each output as decimal text or nothing.
class PresetList {
  public:
    static constexpr int kRows = 8;
    static constexpr int kColumns = 1 + matrix::kOutputs;
    // Bytes of UTF-8: the editor takes up to kLongestName / 4 characters.
    static constexpr std::size_t kLongestName = 256;

    PresetList();

    const std::string& cell(int row, int column) const { return cells_.at(row).at(column); }
    void setCell(int row, int column, std::string text) { cells_.at(row).at(column) = std::move(text); }
    // Writes the table's planned inputs into the cells of `row`; an entry that is no input leaves
    // its cell empty.
    void fillRow(int row, const PresetTable& table);
    // Loads the non-empty cells of `row` into the table.
    void loadRow(int row, PresetTable& table) const;

    // The input cells of `row` as the settings keep them: "2,2,2,,,,,", output 1 first.
    std::string inputsText(int row) const;
    // Sets `row` from kept texts. False, and nothing changed, unless the name is one of 1 to
    // kLongestName bytes and `inputs` holds eight cells, each empty or an input 1 to 8.
    bool restoreRow(int row, const std::string& name, const std::string& inputs);

    // A cell's first character as a hexadecimal digit, any other character 16; the entry is one less.
    static std::uint8_t entryFromCell(const std::string& text);

    static const char* columnTitle(int column);

  private:
    std::array<std::array<std::string, kColumns>, kRows> cells_;
};

}  // namespace tessaroute
