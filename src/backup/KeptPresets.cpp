/*
 * Moves the routing presets between the settings and the Preset array a backup holds. Reading goes
 * through a PresetList, which takes each stored row and hands back single cells; writing joins the
 * cells with commas. Both sides must keep the same keys, numbered from 1.
 */
#include "backup/KeptPresets.h"

#include "matrix/PresetList.h"
#include "page/Settings.h"

namespace tessaroute::backup {

std::array<Preset, kPorts> keptPresets(const Settings* settings) {
    PresetList list;
    if (settings)
        for (int row = 0; row < PresetList::kRows; ++row) {
            const auto name = settings->value(stored::presetKey(row + 1, stored::kPresetName));
            const auto inputs = settings->value(stored::presetKey(row + 1, stored::kPresetInputs));
            if (name && inputs) list.restoreRow(row, *name, *inputs);
        }
    std::array<Preset, kPorts> presets;
    for (int row = 0; row < PresetList::kRows; ++row) {
        presets[row].name = list.cell(row, 0);
        for (int c = 1; c < PresetList::kColumns; ++c) {
            const std::string& cell = list.cell(row, c);
            // Only the first character counts: "3" gives 3, and an empty cell gives 0.
            presets[row].inputs[c - 1] = cell.empty() ? 0 : cell[0] - '0';
        }
    }
    return presets;
}

void storePresets(Settings& settings, const std::array<Preset, kPorts>& presets) {
    for (int row = 0; row < kPorts; ++row) {
        std::string inputs;
        for (int c = 0; c < kPorts; ++c) {
            if (c > 0) inputs += ',';
            // A 0 leaves nothing between its commas: 2, 0, 5 and five more zeros become
            // "2,,5,,,,,".
            if (presets[row].inputs[c] != 0) inputs += std::to_string(presets[row].inputs[c]);
        }
        settings.setValue(stored::presetKey(row + 1, stored::kPresetName), presets[row].name);
        settings.setValue(stored::presetKey(row + 1, stored::kPresetInputs), inputs);
    }
}

}  // namespace tessaroute::backup
