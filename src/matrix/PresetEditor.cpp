/*
 * Holds the working state of the preset editor. open() turns a table's entries into one list item
 * per output, choose() and chooseAll() change those items, and store() writes them into a table.
 * No table changes before store().
 */
#include "matrix/PresetEditor.h"

#include <cstdint>

#include "matrix/PresetTable.h"

namespace tessaroute {

namespace {
// An entry of kInputs or more matches no list item and becomes -1.
int listItemOf(std::uint8_t entry) {
    return entry < matrix::kInputs ? entry : PresetEditor::kNoSelection;
}
}  // namespace

void PresetEditor::open(const std::string& name, const PresetTable& table) {
    open_ = true;
    name_ = name;
    allOutputs_ = kSelectInput;
    for (int k = 1; k <= matrix::kOutputs; ++k) items_[k - 1] = listItemOf(table.entry(k));
}

void PresetEditor::chooseAll(int item) {
    if (item < 0 || item >= kAllOutputsItems) return;
    allOutputs_ = item;
    if (item == kPortToPort) {
        for (int k = 1; k <= matrix::kOutputs; ++k) items_[k - 1] = k - 1;
    } else if (item >= 1) {
        // Items 1 to 8 lie one above the 0-based input: item 3, "In3", puts 2 into each output.
        // Item 0 reaches neither branch and leaves the outputs alone.
        items_.fill(item - 1);
    }
}

void PresetEditor::choose(int output, int item) {
    if (item < 0 || item >= matrix::kInputs) return;
    items_.at(output - 1) = item;
}

void PresetEditor::store(PresetTable& table) const {
    // The cast turns kNoSelection, -1, into 0xFF, which listItemOf() reads back as no selection.
    for (int k = 1; k <= matrix::kOutputs; ++k) table.set(k, static_cast<std::uint8_t>(items_[k - 1]));
}

const char* PresetEditor::outputLabel(int output) {
    static constexpr const char* kLabels[] = {"Out1 from", "Out2 from", "Out3 from", "Out4 from",
                                              "Out5 from", "Out6 from", "Out7 from", "Out8 from"};
    return kLabels[output - 1];
}

const char* PresetEditor::inputItem(int item) {
    static constexpr const char* kItems[] = {"In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8"};
    return kItems[item];
}

const char* PresetEditor::allOutputsEntry(int item) {
    static constexpr const char* kItems[] = {"Select Input", "In1", "In2", "In3", "In4",
                                             "In5",          "In6", "In7", "In8", "Port to Port"};
    return kItems[item];
}

}  // namespace tessaroute
