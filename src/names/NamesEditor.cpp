/*
 * Keeps a working copy of the matrix's names between opening the dialog and OK, so the book
 * changes only when a whole set is accepted. The view writes single fields into the copy, and
 * tell() makes it read everything back after an action. File choosers answer through callbacks
 * that capture the editor, so it must still exist when they do.
 */
#include "names/NamesEditor.h"

#include <variant>

#include "names/NamesBook.h"
#include "names/NamesFile.h"
#include "page/Files.h"

namespace tessaroute {

namespace {
constexpr const char* kFilter = "Names files (*.json)";
}

NamesEditor::NamesEditor(NamesBook& book, Files& files) : book_(book), files_(files) {}

void NamesEditor::open() {
    // The matrix may have changed since the last look, so the book looks it up before its names
    // are copied.
    book_.refresh();
    edits_ = book_.names();
    notice_.clear();
    open_ = true;
    tell();
}

void NamesEditor::setInput(int number, std::string name) {
    // Does not call tell(), as the caller already has the text. A number outside 1..8 makes at()
    // throw.
    edits_.inputs.at(static_cast<std::size_t>(number - 1)) = std::move(name);
}

void NamesEditor::setOutput(int number, std::string name) {
    edits_.outputs.at(static_cast<std::size_t>(number - 1)) = std::move(name);
}

void NamesEditor::ok() {
    if (!open_) return;
    // A refused store leaves the edits and the open state alone, so the operator can correct the
    // field and press OK again.
    if (auto problem = book_.store(edits_)) {
        notice_ = *problem;
    } else {
        notice_.clear();
        open_ = false;
    }
    tell();
}

void NamesEditor::cancel() {
    open_ = false;
    notice_.clear();
    tell();
}

void NamesEditor::exportFile() {
    // Only a file that imports again.
    if (auto problem = namesProblem(edits_)) {
        notice_ = *problem;
        tell();
        return;
    }
    // The answer comes later, when the edits may have changed; the copy is the set that was just
    // checked.
    const MatrixNames names = edits_;
    files_.choosePathToSave(kFilter, [this, names](std::optional<std::string> path) {
        if (!path) return;
        const std::string text = exportNames(names);
        notice_ =
            files_.write(*path, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                ? std::string()
                : "The names could not be written to " + *path + ".";
        tell();
    });
}

void NamesEditor::importFile() {
    files_.chooseFileToOpen(kFilter, [this](std::optional<std::string> path) {
        // An answer that arrives after the dialog was closed must not touch the edits or the
        // notice.
        if (!path || !open_) return;
        const FileRead read = files_.read(*path, kNamesFileCapacity);
        if (!read.ok()) {
            notice_ = "The file " + *path + " could not be read: " + read.reason(kNamesFileCapacity) + ".";
        } else {
            auto got = importNames(std::string(read.bytes.begin(), read.bytes.end()));
            if (auto* names = std::get_if<MatrixNames>(&got)) {
                // The import replaces all sixteen edits but stores nothing until OK; a refused
                // file leaves them as they were.
                edits_ = *names;
                notice_.clear();
            } else {
                notice_ = std::get<std::string>(got);
            }
        }
        tell();
    });
}

void NamesEditor::tell() {
    if (changed) changed();
}

}  // namespace tessaroute
