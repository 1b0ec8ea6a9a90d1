/*
 * Runs the window's actions over one engine and turns their outcome into lines and a short result.
 * A click picks a file, begin() notes the action and starts the engine, and finished() decides by
 * that noted action what the matrix read is used for: saved, compared, or offered for Apply. A
 * restore takes two runs, a preview that only reads and then Apply, which hands the engine the
 * set-up kept in file_.
 */
#include "backup/BackupPanel.h"

#include "backup/BackupFile.h"
#include "page/Files.h"

namespace tessaroute::backup {

BackupPanel::BackupPanel(BackupEngine& engine, Files& files) : engine_(engine), files_(files) {
    engine_.onProgress([this](const BackupEngine::Progress& p) {
        // With no action noted, the run was not begun by this panel, so its lines are left out.
        if (action_ == Action::None) return;
        lines_.push_back(p.text);
        tell();
    });
    engine_.onFinished([this] { finished(); });
}

void BackupPanel::open() {
    open_ = true;
    tell();
}

void BackupPanel::close() {
    open_ = false;
    tell();
}

void BackupPanel::setWithNetwork(bool on) {
    withNetwork_ = on;
    tell();
}

void BackupPanel::begin(Action action) {
    // Action and result are set before the engine starts: should the run end inside the start
    // call, finished() finds its action and the result it writes is not overwritten.
    action_ = action;
    lines_.clear();
    // Cleared on every start, so one preview allows one Apply.
    applicable_ = false;
    result_ = action == Action::Restore ? "Restoring..." : "Reading the matrix...";
    if (action == Action::Restore)
        engine_.startRestore(*file_, withNetwork_);
    else
        engine_.startRead();
    tell();
}

bool BackupPanel::load(const std::string& path) {
    auto loaded = loadBackupFile(files_, path);
    if (const auto* why = std::get_if<std::string>(&loaded)) {
        lines_.clear();
        // file_ may still hold an earlier set-up here; clearing the flag keeps Apply from using
        // it.
        applicable_ = false;
        result_ = *why;
        tell();
        return false;
    }
    path_ = path;
    file_ = std::get<MatrixBackup>(std::move(loaded));
    return true;
}

void BackupPanel::clickBackup() {
    if (busy()) return;
    files_.choosePathToSave(kFilter, [this](std::optional<std::string> path) {
        // Asked again because a run may have begun while the file was being chosen.
        if (!path || busy()) return;
        path_ = *path;
        begin(Action::Backup);
    });
}

void BackupPanel::clickCompare() {
    if (busy()) return;
    files_.chooseFileToOpen(kFilter, [this](std::optional<std::string> path) {
        if (!path || busy() || !load(*path)) return;
        begin(Action::Compare);
    });
}

void BackupPanel::clickRestore() {
    if (busy()) return;
    files_.chooseFileToOpen(kFilter, [this](std::optional<std::string> path) {
        if (!path || busy() || !load(*path)) return;
        begin(Action::Preview);
    });
}

void BackupPanel::clickApply() {
    if (!canApply() || !file_) return;
    begin(Action::Restore);
}

void BackupPanel::showDifferences(const std::vector<Difference>& differences, const char* none) {
    for (const Difference& d : differences) lines_.push_back(d.text);
    const std::size_t n = differences.size();
    result_ = n == 0 ? std::string(none) : std::to_string(n) + (n == 1 ? " difference" : " differences");
}

void BackupPanel::finished() {
    // Taken and cleared first, so a `changed` listener may begin a new action without it being
    // wiped here.
    const Action action = std::exchange(action_, Action::None);
    if (action == Action::None) return;
    if (!engine_.failure().empty()) {
        result_ = "Stopped: " + engine_.failure();
        tell();
        return;
    }
    std::vector<Difference> found;
    switch (action) {
        case Action::Backup:
            result_ = saveBackupFile(files_, path_, *engine_.read()) ? "Written to " + path_
                                                                     : "Cannot write " + path_;
            break;
        case Action::Compare:
        case Action::Preview:
            found = differences(*engine_.read(), *file_);
            // With the network option off, a set-up differing only in its network record leaves
            // nothing in the list, reads "matches" and does not enable Apply.
            if (action == Action::Compare || !withNetwork_)
                std::erase_if(found,
                              [](const Difference& d) { return d.field == Difference::Field::Network; });
            showDifferences(found, "matches");
            if (action == Action::Preview && !found.empty()) {
                applicable_ = true;
                result_ += ": Apply restores them";
            }
            break;
        case Action::Restore:
            lines_.push_back("Compared again:");
            showDifferences(engine_.remaining(), "matches");
            if (engine_.remaining().empty()) lines_.push_back("matches");
            // Two differences left read "2 differences remain".
            if (!engine_.remaining().empty()) result_ += " remain";
            break;
        case Action::None:
            break;
    }
    tell();
}

void BackupPanel::tell() {
    if (changed) changed();
}

}  // namespace tessaroute::backup
