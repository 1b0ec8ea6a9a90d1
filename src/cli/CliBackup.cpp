/*
 * Runs the backup, compare and restore commands as one task whose Kind picks the branches. The
 * builders turn the command words into a task; prepare loads the file where one is needed, start
 * builds a BackupEngine wired to the session's pages and settings, and check advances it until it
 * stops, then writes the file or prints the differences. The order matters: start uses the file
 * that prepare loaded, and check uses the engine that start made. Only a restore with --yes starts
 * the engine's restore; otherwise it is started for a read.
 */
#include "cli/CliBackup.h"

#include <memory>

#include "backup/BackupEngine.h"
#include "backup/BackupFile.h"
#include "backup/KeptPresets.h"
#include "cli/CliSession.h"
#include "page/Settings.h"

namespace tessaroute::cli {

using namespace backup;

namespace {

// The three commands alike: read (and for a restore, apply) through the engine on the session's pages.
class BackupTask : public CliTask {
  public:
    enum class Kind { Backup, Compare, Restore };

    BackupTask(Kind kind, std::string path, bool yes, bool withNetwork)
        : kind_(kind), path_(std::move(path)), yes_(yes), withNetwork_(withNetwork) {}

    // The file is read and checked before the link opens: a refused file sends nothing.
    std::optional<int> prepare(CliSession& s) override {
        // A backup's path is where it will write, so there is nothing to load and file_ stays
        // empty.
        if (kind_ == Kind::Backup) return std::nullopt;
        auto loaded = loadBackupFile(s.files(), path_);
        if (const auto* why = std::get_if<std::string>(&loaded)) {
            s.output().message(*why);
            // Refused by its checks (size or fields) is 1; a path that names no readable file is 64.
            const bool checked = why->find(" refused: ") != std::string::npos ||
                                 why->find(" is larger than ") != std::string::npos;
            // The exit code hangs on phrases inside the message, so rewording them where the
            // message is made changes the code returned here.
            return checked ? kRefused : kUsage;
        }
        file_ = std::get<MatrixBackup>(std::move(loaded));
        return std::nullopt;
    }

    void start(CliSession& s) override {
        s.matrix();
        s.edid();
        Settings* kept = s.kept();
        const std::string key = s.keptKey();
        // The callbacks hold the session by reference and `kept` as a plain pointer, so both must
        // outlive the engine; `key` is copied. Without kept settings or a key, names are read from
        // the session and storing them is refused.
        engine_ = std::make_unique<BackupEngine>(BackupEngine::Host{
            .logic = s.logic(),
            .pages = s.pages(),
            .downloads = s.downloads(),
            .names = [&s, kept, key] { return kept && !key.empty() ? loadNames(*kept, key) : s.names(); },
            .storeNames = [kept, key](const MatrixNames& names) -> std::optional<std::string> {
                if (!kept || key.empty()) return std::string("nothing names this matrix");
                if (auto problem = namesProblem(names)) return problem;
                tessaroute::storeNames(*kept, key, names);
                return std::nullopt;
            },
            .presets = [kept] { return keptPresets(kept); },
            .storePresets =
                [kept](const std::array<Preset, kPorts>& presets) {
                    if (kept) backup::storePresets(*kept, presets);
                },
            .wake = [&s] { s.poke(); }});
        // A restore says each step; a backup or compare speaks only of what ends it.
        if (kind_ == Kind::Restore && yes_)
            engine_->onProgress([&s](const BackupEngine::Progress& p) { s.output().message(p.text); });
        // Without --yes a restore only reads, and check then lists what would change.
        if (kind_ == Kind::Restore && yes_)
            engine_->startRestore(*file_, withNetwork_);
        else
            engine_->startRead();
    }

    // Returns nothing while the engine runs and the exit code once it has stopped. A failure is
    // dealt with before the result of read() is used.
    std::optional<int> check(CliSession& s) override {
        engine_->advance();
        if (engine_->running()) return std::nullopt;
        if (!engine_->failure().empty()) {
            s.output().message(engine_->failure());
            // Compared as a whole text, so it must stay the same as the engine's own wording.
            return engine_->failure() == "the link was lost" ? kNoLink : kRefused;
        }
        const MatrixBackup& read = *engine_->read();
        if (kind_ == Kind::Backup) {
            if (!saveBackupFile(s.files(), path_, read)) {
                s.output().message("Cannot write " + path_);
                return kUsage;
            }
            s.output().result({path_, {{"file", path_}}});
            return kDone;
        }
        // After an applied restore the engine says what still differs; in the other cases the
        // matrix as just read is compared with the file.
        std::vector<Difference> left =
            kind_ == Kind::Restore && yes_ ? engine_->remaining() : differences(read, *file_);
        // Network differences count only for a restore with --with-network. Left in, they would
        // make a compare fail over a record that a plain restore does not touch.
        if (!withNetwork_ || kind_ != Kind::Restore)
            std::erase_if(left, [](const Difference& d) { return d.field == Difference::Field::Network; });
        for (const std::string& line : comparisonLines(left))
            s.output().result({line, {{"difference", line}}});
        if (kind_ == Kind::Restore && !yes_ && !left.empty())
            s.output().message("Nothing was changed: restore --yes applies these differences.");
        // Success means that nothing differs, so a compare, or a restore without --yes, that finds
        // differences ends with kRefused.
        return left.empty() ? kDone : kRefused;
    }

  private:
    Kind kind_;
    std::string path_;
    bool yes_;
    bool withNetwork_;
    std::optional<MatrixBackup> file_;
    std::unique_ptr<BackupEngine> engine_;
};

Built oneFile(const CommandWords& given, BackupTask::Kind kind) {
    if (given.words.size() != 1) return std::string("give one backup file");
    return std::make_unique<BackupTask>(kind, given.words[0], false, false);
}

}  // namespace

Built buildBackup(const CommandWords& given) {
    return oneFile(given, BackupTask::Kind::Backup);
}

Built buildCompare(const CommandWords& given) {
    return oneFile(given, BackupTask::Kind::Compare);
}

Built buildRestore(const CommandWords& given) {
    bool yes = false;
    bool withNetwork = false;
    std::vector<std::string> files;
    // Options may stand before or after the file. The rfind from position 0 tests whether a word
    // starts with "--", so a mistyped option is refused and not taken for a file name.
    for (const std::string& word : given.words) {
        if (word == "--yes")
            yes = true;
        else if (word == "--with-network")
            withNetwork = true;
        else if (word.rfind("--", 0) == 0)
            return "unknown option " + word;
        else
            files.push_back(word);
    }
    if (files.size() != 1) return std::string("give one backup file");
    return std::make_unique<BackupTask>(BackupTask::Kind::Restore, files[0], yes, withNetwork);
}

}  // namespace tessaroute::cli
