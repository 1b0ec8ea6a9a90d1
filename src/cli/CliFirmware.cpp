/*
 * Turns the words of two commands into tasks that the session runs, or into the text of a usage
 * error. The merge needs no matrix: it does its work in one go inside start and leaves its exit
 * code for check. The upgrade is spread out: prepare loads the file, start enters the page, and
 * repeated checks press the button, print progress and read the outcome. Both builders reject bad
 * words before a task exists.
 */
#include "cli/CliFirmware.h"

#include <algorithm>
#include <array>
#include <optional>

#include "cli/CliSession.h"
#include "firmware/FirmwareMerger.h"
#include "firmware/FirmwarePage.h"

namespace tessaroute::cli {

namespace {

// The options in the merger's slot order.
constexpr std::array<const char*, FirmwareMerger::kSlots> kSlotOptions = {"--main", "--slave", "--ir",
                                                                          "--panel"};
constexpr const char* kKeyOption = "--key";

// A line of the merger's "Messages", without its line end.
std::string lineOf(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Runs to its end within start, so the check that the session makes straight afterwards already
// finds a code. Slots are taken in order, and the first file that fails ends the merge before a
// later one is read or anything is written.
class MergeTask : public CliTask {
  public:
    MergeTask(std::array<std::string, FirmwareMerger::kSlots> paths, std::uint8_t key)
        : paths_(std::move(paths)), merger_(key) {}

    void start(CliSession& s) override { code_ = merge(s); }
    std::optional<int> check(CliSession&) override { return code_; }

  private:
    int merge(CliSession& s) {
        for (std::size_t slot = 0; slot < FirmwareMerger::kSlots; ++slot) {
            const std::string& path = paths_[slot];
            // An empty path means the slot's option was not given; buildFwMerge has made sure that
            // at least one slot is filled.
            if (path.empty()) continue;
            const FileRead read = s.files().read(path, FirmwareMerger::kSlotCapacity);
            const auto chosen = merger_.chooseImage(slot, path, read);
            // A wrong file name or an unreadable file is the caller's mistake and exits with 64;
            // an image the merger itself turns down exits with 1.
            switch (chosen.choice) {
                case FirmwareMerger::Choice::Ignored:
                    s.output().message(std::string(kSlotOptions[slot]) + " " + path + ": " +
                                       FirmwareMerger::slotInfo(slot).name + " must be a .bin file");
                    return kUsage;
                case FirmwareMerger::Choice::Unreadable:
                    // The capacity has to be the one given to read above, so that the reason is
                    // worded for the limit that was applied.
                    s.output().message("Cannot read " + path + ": " +
                                       read.reason(FirmwareMerger::kSlotCapacity));
                    return kUsage;
                case FirmwareMerger::Choice::Refused:
                    s.output().message(lineOf(chosen.line));
                    return kRefused;
                case FirmwareMerger::Choice::Stored:
                    break;
            }
        }
        const FirmwareMerger::MergeResult result = merger_.merge();
        // Printed before the result is tested, so the merger's lines also come out when there is
        // nothing to write.
        for (const std::string& line : result.lines) s.output().message(lineOf(line));
        if (!result.writes()) return kRefused;
        if (!s.files().write(result.outputPath, result.file)) {
            s.output().message("Cannot write " + result.outputPath);
            return kRefused;
        }
        // Held back until the write has succeeded; a failed write leaves with 1 and no result
        // line.
        s.output().message(lineOf(result.completionLine));
        s.output().result({result.outputPath, {{"merged", result.outputPath}}});
        return kDone;
    }

    std::array<std::string, FirmwareMerger::kSlots> paths_;
    FirmwareMerger merger_;
    // Empty until start has run.
    std::optional<int> code_;
};

// "Open" with the file, then the page is entered and "Upgrade" pressed once the device line is
// read; "Messages" and the progress go to standard error as they come.
class UpgradeTask : public CliTask {
  public:
    UpgradeTask(std::string path, std::optional<std::string> key)
        : path_(std::move(path)), key_(std::move(key)) {}

    // The session calls this before it opens the link, so a bad file ends the command without the
    // matrix being contacted. Nothing returned means the image is loaded and the command goes on.
    std::optional<int> prepare(CliSession& s) override {
        FirmwarePage& page = s.firmware();
        page.setMessagesView({[&s](const std::string& text) { printLines(s, text); }, {}});
        if (key_) page.setKeyText(*key_);
        // The file has to be handed over before the click, since the page's choice of a file is
        // answered from the command's words.
        s.giveFile(path_);
        page.openFileClicked();
        // The page keeps its old path when it does not take the name, so a difference here is a
        // usage error, not a read error.
        if (page.filePath() != path_) {
            s.output().message(path_ + ": a firmware file's name ends in .fw or .BIN");
            return kUsage;
        }
        if (!page.upgrader().image().empty()) return std::nullopt;
        if (page.fileUnreadable()) {
            s.output().message("Cannot read " + path_ + ": " + page.fileRefusal());
            return kUsage;
        }
        s.output().message(page.pathBox());
        return kRefused;
    }

    void start(CliSession& s) override {
        // Called for its side effect: it hooks the page's changes to the session, so that a device
        // line arriving later leads to another check.
        s.firmware();
        mark_ = s.outcomes().size();
        s.logic().onPageLabelClicked(PageId::Firmware);
        // Gives page entry its take-over delay plus the settling time; once that has passed, check
        // presses the button without a device line.
        s.startLimit(MainWindowLogic::kTakeOverDelayMs + CliSession::kSettleMs);
    }

    // Has two stages, split by pressed_. Before the press, a lost link or Ctrl-C ends the command
    // at once; after it, the upgrader's state and its outcome decide, and returning nothing means
    // wait for the next check.
    std::optional<int> check(CliSession& s) override {
        FirmwarePage& page = s.firmware();
        const FirmwareUpgrader& upgrader = page.upgrader();
        if (!pressed_) {
            if (s.failure()) return s.failure();
            if (s.interrupted()) return kInterrupted;
            // The device line is read at page entry; a matrix that does not answer is upgraded all
            // the same, as the operator may.
            if (page.deviceLine().empty() && !s.limitReached()) return std::nullopt;
            pressed_ = true;
            // Taken just before the click, so that an outcome recorded during the click is still
            // found and earlier ones are not.
            mark_ = s.outcomes().size();
            page.upgradeClicked();
        }
        // Comes before the running test, so that the last tenths are also printed in the check
        // that ends the command.
        reportProgress(s, upgrader);
        if (upgrader.running()) {
            // The part on its way is written; the matrix boots it whether or not we wait.
            if (s.interrupted() && upgrader.rebooting()) {
                s.output().message("Upgrade stopped after " +
                                   FirmwareUpgrader::partName(upgrader.currentPart()) + " was written.");
                return kInterrupted;
            }
            // A Ctrl-C in the middle of a part ends up here; the flag stays set, and a later check
            // acts on it once the upgrader is rebooting.
            return std::nullopt;
        }
        const Outcome* upgraded = s.outcomeOf(Operation::FirmwareUpgrade, mark_);
        // The upgrader has stopped but no outcome is recorded yet: a lost link gives its code,
        // otherwise the wait goes on. A recorded outcome takes precedence over the link failure.
        if (!upgraded) return s.failure();
        if (!upgraded->done()) return CliSession::exitCode(*upgraded);
        s.output().result({lineOf(FirmwareUpgrader::kSuccess), {{"upgrade", "done"}, {"file", path_}}});
        return kDone;
    }

  private:
    static void printLines(CliSession& s, const std::string& text) {
        for (std::size_t at = 0; at < text.size();) {
            // When no line end is left, find gives npos and min turns it into the text's size.
            // "A\r\n\r\nB" prints A and B; the empty line between them is dropped.
            const std::size_t end = std::min(text.find("\r\n", at), text.size());
            if (end > at) s.output().message(text.substr(at, end - at));
            at = end + 2;
        }
    }

    // A line per tenth of the part on its way.
    void reportProgress(CliSession& s, const FirmwareUpgrader& upgrader) {
        const int maximum = upgrader.progressMaximum();
        if (upgrader.currentPart() != part_) {
            // A new part starts its count again, even when its maximum is not known yet.
            part_ = upgrader.currentPart();
            tenths_ = 0;
        }
        // Also keeps the division below from dividing by zero.
        if (maximum <= 0) return;
        // Widened to 64 bits so that the product cannot overflow. Position 250 of 1000 gives 2, so
        // 10% and 20% are printed; 310 then adds 30%. A jump over several tenths prints a line for
        // each.
        const int tenths = static_cast<int>(std::int64_t{upgrader.progressPosition()} * 10 / maximum);
        for (; tenths_ < tenths; ++tenths_)
            s.output().message(FirmwareUpgrader::partName(part_) + ": " + std::to_string((tenths_ + 1) * 10) +
                               "%");
    }

    std::string path_;
    std::optional<std::string> key_;
    bool pressed_ = false;
    // Index into the session's outcomes from which the upgrade's own is searched.
    std::size_t mark_ = 0;
    int part_ = 0;
    // Tenths already printed for part_.
    int tenths_ = 0;
};

}  // namespace

// Built from the same table that buildFwMerge matches against, so the two cannot drift apart.
std::vector<std::string> fwMergeOptions() {
    std::vector<std::string> options(kSlotOptions.begin(), kSlotOptions.end());
    options.emplace_back(kKeyOption);
    return options;
}

Built buildFwMerge(const CommandWords& command) {
    auto split = splitOptions(command.words);
    if (auto* error = std::get_if<std::string>(&split)) return *error;
    const OptionWords& given = std::get<OptionWords>(split);
    if (!given.words.empty()) return "unexpected " + given.words[0];
    std::array<std::string, FirmwareMerger::kSlots> paths;
    std::optional<std::uint8_t> key;
    for (const auto& [name, value] : given.options) {
        if (name == kKeyOption) {
            if (key) return std::string("give --key once");
            key = firmware::parseScrambleKey(value);
            if (!key) return "--key " + value + ": not a byte in hex (C7 or 0xC7)";
            continue;
        }
        for (std::size_t slot = 0; slot < FirmwareMerger::kSlots; ++slot) {
            if (name != kSlotOptions[slot]) continue;
            // Empty values are refused on the next line, so a filled slot can only mean that the
            // option came before.
            if (!paths[slot].empty()) return "give " + name + " once";
            if (value.empty()) return name + " needs a file";
            paths[slot] = value;
        }
    }
    if (std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return p.empty(); }))
        return std::string("give at least one image: --main, --slave, --ir or --panel");
    return std::make_unique<MergeTask>(std::move(paths), key.value_or(firmware::kScrambleKey));
}

Built buildFwUpgrade(const CommandWords& command) {
    auto split = splitOptions(command.words);
    if (auto* error = std::get_if<std::string>(&split)) return *error;
    const OptionWords& given = std::get<OptionWords>(split);
    if (given.words.size() != 1) return std::string("give one firmware file");
    std::optional<std::string> key;
    for (const auto& [name, value] : given.options) {
        if (key) return std::string("give --key once");
        // The key is parsed here just to reject bad text early; the task keeps the text, because
        // the page takes its key as typed.
        if (!firmware::parseScrambleKey(value)) return "--key " + value + ": not a byte in hex (C7 or 0xC7)";
        key = value;
    }
    return std::make_unique<UpgradeTask>(given.words[0], key);
}

}  // namespace tessaroute::cli
