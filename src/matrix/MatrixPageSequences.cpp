// The "Matrix" page's presets and output configuration: the preset list and editor with the rows
// they keep in the settings, and the sequences that switch all eight outputs one after the other.
// The click routing, the refresh and the outcomes they share are in MatrixPage.cpp.
#include "matrix/MatrixPage.h"

namespace tessaroute {

using namespace matrix;

// Runs once output k (1 to 8) has its new route: it shows the planned input and starts the
// exchange for the next output. Since no exchange starts before the previous step is reached, the
// outputs switch one at a time. With k = 3 it writes outputs_[2] and starts exchange 4; with k = 8
// it ends the sequence.
void MatrixPage::sequenceStep(int k) {
    outputs_[k - 1].display = std::to_string(presets_.plannedInput(k));
    outputs_[k - 1].stale = false;
    if (k < kOutputs)
        exchange_.start(kRouteExchange(k + 1), kSequenceFirstTimeoutMs);
    else
        endSequence();
}

// presets_ must hold the complete plan before this call, because the steps read it while the
// sequence runs. routeBusy_ stays set until endSequence(), which keeps presetControlsFree() false
// in between.
void MatrixPage::startSequence(Operation operation) {
    routeBusy_ = true;
    singleMode_ = false;
    begin(operation);
    exchange_.start(kRouteExchange(1), kSequenceFirstTimeoutMs);
}

void MatrixPage::endSequence() {
    routeBusy_ = false;
    endAllSequences();
    if (running_) {
        std::string inputs;
        // The comma goes before every entry but the first, so a plan of input 3 for all outputs
        // reads "inputs 3,3,3,3,3,3,3,3".
        for (int k = 1; k <= kOutputs; ++k)
            inputs += (k > 1 ? "," : "") + std::to_string(presets_.plannedInput(k));
        finish(OutcomeKind::Done, "inputs " + inputs);
    }
    // The grid and currentInput were left alone while the sequence ran; read what the matrix has.
    rereadRoutes();
}

// Clears the pending marks of the input buttons but leaves presetSequenceStarted_ alone;
// endAllSequences() clears both.
void MatrixPage::endOutputButtons() {
    outputButtonPending_.reset();
}

void MatrixPage::endAllSequences() {
    presetSequenceStarted_ = false;
    outputButtonPending_.reset();
}

bool MatrixPage::presetControlsFree() const {
    return !routeBusy_ && allSequencesIdle();
}

// Over TCP a connected socket is not enough: this page must also own the link. A serial link just
// has to be open.
bool MatrixPage::sequenceLinkOpen() const {
    if (state().tcp()) return state().socketConnected && ownsTcpLink_;
    return link().serial().isOpen();
}

// Column 0 holds the name and is skipped, so a row without a name still counts as complete.
bool MatrixPage::rowComplete(int row) const {
    for (int c = 1; c < PresetList::kColumns; ++c)
        if (presetList_.cell(row, c).empty()) return false;
    return true;
}

// Ignored while a sequence runs, because loadRow() would replace the plan in presets_ under the
// steps still to come. An index outside the list, such as -1 for no selection, is ignored too.
void MatrixPage::clickPresetList(int selected) {
    if (presetControlsFree() && selected >= 0 && selected < PresetList::kRows) {
        selectedRow_ = selected;
        selectedRowName_ = presetList_.cell(selected, 0);
        presetList_.loadRow(selected, presets_);
    }
    changed();
}

void MatrixPage::clickEdit() {
    if (rowComplete(selectedRow_)) {
        editor_.open(selectedRowName_, presets_);
    } else {
        // A row not yet filled starts from the routes the matrix has now, where they are known.
        PresetTable now = presets_;
        // A checkedInput of 0 means the route is not known, and that output keeps its value from
        // presets_. Inputs count from 1 on the page but from 0 in the table, so input 5 is stored
        // as 4. The changes go into a copy; presets_ stays as it is until editorOk().
        for (int k = 1; k <= kOutputs; ++k)
            if (const int input = outputs_[k - 1].checkedInput)
                now.set(k, static_cast<std::uint8_t>(input - 1));
        editor_.open(selectedRowName_, now);
    }
    changed();
}

void MatrixPage::editorChooseAll(int item) {
    editor_.chooseAll(item);
    changed();
}

void MatrixPage::editorChoose(int output, int item) {
    editor_.choose(output, item);
    changed();
}

void MatrixPage::editorName(const std::string& typed) {
    editor_.setName(typed);
    changed();
}

// The order matters: the editor's choices go into presets_, the row's texts are made from
// presets_, and storePreset() then writes those texts to the settings.
void MatrixPage::editorOk() {
    if (editor_.isOpen()) {
        editor_.store(presets_);
        presetList_.fillRow(selectedRow_, presets_);
        // An empty or overlong name is dropped and the row keeps its old one; the chosen inputs
        // are stored all the same.
        const std::string& name = editor_.name();
        if (!name.empty() && name.size() <= PresetList::kLongestName) {
            presetList_.setCell(selectedRow_, 0, name);
            selectedRowName_ = name;
        }
        storePreset(selectedRow_);
    }
    editor_.close();
    changed();
}

// Rows kept by an earlier run; a row whose texts do not fit keeps its first-run texts.
void MatrixPage::restorePresets() {
    for (int row = 0; row < PresetList::kRows; ++row) {
        const auto name = settings().value(stored::presetKey(row + 1, stored::kPresetName));
        const auto inputs = settings().value(stored::presetKey(row + 1, stored::kPresetInputs));
        if (name && inputs) presetList_.restoreRow(row, *name, *inputs);
    }
}

// Starts from a fresh list, so that a row without stored values shows its first-run texts and not
// those of the previous settings. presets_ and selectedRowName_ are copies of the selected row and
// have to be taken again.
void MatrixPage::reloadPresets() {
    presetList_ = PresetList();
    restorePresets();
    presetList_.loadRow(selectedRow_, presets_);
    selectedRowName_ = presetList_.cell(selectedRow_, 0);
    changed();
}

// Counterpart of restorePresets(): both use row + 1 in the key, so row 0 is stored as preset 1.
// Change the keys or the text form in both places together.
void MatrixPage::storePreset(int row) {
    settings().setValue(stored::presetKey(row + 1, stored::kPresetName), presetList_.cell(row, 0));
    settings().setValue(stored::presetKey(row + 1, stored::kPresetInputs), presetList_.inputsText(row));
}

void MatrixPage::editorCancel() {
    editor_.close();
    changed();
}

void MatrixPage::clickSet() {
    if (!sequenceLinkOpen()) {
        requestMessageBox();
        refuse(Operation::PresetSet, 0, kNoLinkReason);
    } else if (!presetControlsFree()) {
        refuse(Operation::PresetSet, 0, kBusyReason);
    } else if (!rowComplete(selectedRow_)) {
        const std::string name =
            selectedRowName_.empty() ? "Row " + std::to_string(selectedRow_ + 1) : selectedRowName_;
        showNotice(name + " has an empty cell!");
        refuse(Operation::PresetSet, 0, name + " has an empty cell");
    } else {
        // The row is loaded again because presets_ may have changed since it was selected: "Port
        // to Port" and an input button for all outputs both overwrite it.
        presetList_.loadRow(selectedRow_, presets_);
        presetSequenceStarted_ = true;
        startSequence(Operation::PresetSet);
    }
    changed();
}

// Choosing "Port to Port" starts its sequence at once; the other items just set the target for the
// next clickOutputButton(). The selection is kept even if the start is refused.
void MatrixPage::selectOutput(int index) {
    if (index < 0 || index >= kSelectOutputItems) return;
    selectedOutput_ = index;
    if (index == kPortToPort) startPortToPort();
    changed();
}

// Busy is tested before the link, the reverse of clickSet(), so no message box opens here while a
// sequence runs.
void MatrixPage::startPortToPort() {
    if (!presetControlsFree()) {
        refuse(Operation::PortToPort, 0, kBusyReason);
    } else if (!sequenceLinkOpen()) {
        requestMessageBox();
        refuse(Operation::PortToPort, 0, kNoLinkReason);
    } else {
        presetSequenceStarted_ = true;
        presets_.portToPort();
        startSequence(Operation::PortToPort);
    }
}

void MatrixPage::clickOutputButton(int input) {
    // Items below kAllOutput are single outputs counted from 0, so item 2 is reported as output 3.
    // Target 0 stands for no single output.
    const bool single = selectedOutput_ < kAllOutput;
    const Operation operation = single ? Operation::Route : Operation::PresetSet;
    const int target = single ? selectedOutput_ + 1 : 0;
    if (routeBusy_) {
        refuse(operation, target, kBusyReason);
    } else if (!sequenceLinkOpen()) {
        requestMessageBox();
        refuse(operation, target, kNoLinkReason);
    } else if (selectedOutput_ == kPortToPort) {
        refuse(operation, target, "\"Port to Port\" selected");
    } else if (!allSequencesIdle()) {
        refuse(operation, target, kBusyReason);
    } else {
        outputButtonPending_.set(static_cast<std::size_t>(input - 1));
        // Holds for a single switch; for all outputs startSequence() sets it back to false.
        singleMode_ = true;
        pendingInput_ = static_cast<std::uint8_t>(input);
        if (single) {
            // A single switch like a click: busy until confirmed, so no click can take its place.
            routeBusy_ = true;
            outputs_[selectedOutput_].pendingInput = input;
            begin(Operation::Route, target, routeWhat(input, target));
            startRoute(input, target, kSequenceFirstTimeoutMs);
        } else {
            // The table counts inputs from 0: button 4 fills all outputs with 3.
            presets_.fill(static_cast<std::uint8_t>(input - 1));
            startSequence(Operation::PresetSet);
        }
    }
    changed();
}

void MatrixPage::requestMessageBox() {
    popups().messageBox.show(kOpenPortMessage);
}

void MatrixPage::messageBoxClosed() {
    popups().messageBox.close();
    changed();
}

}  // namespace tessaroute
