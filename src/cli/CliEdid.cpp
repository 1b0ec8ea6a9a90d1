/*
 * Carries out the EDID commands by working the EDID page as a user would. Each builder checks its
 * words and fills an EdidRequest, and a single task class runs them all: it enters the page,
 * presses the button for the request, waits for the page to read the result back, and prints what
 * the inputs then report. Marks into the session's outcome list tell these stages' outcomes apart.
 * Ports are counted from 1 in words and names but from 0 in the request, so the builders convert
 * between the two.
 */
#include "cli/CliEdid.h"

#include <algorithm>

#include "cli/CliNames.h"
#include "cli/CliSession.h"
#include "edid/EdidCommands.h"
#include "edid/EdidPage.h"
#include "edid/EdidTable.h"

namespace tessaroute::cli {

using namespace edid;

namespace {

using Words = std::vector<std::string>;

// Filled by the builders with checked values; only the fields of the chosen action are read. "edid
// default" has no action of its own: it is Set with kDefaultEdidMode.
struct EdidRequest {
    enum class Action { Set, Copy, Download, Status };
    Action action;
    int mode = 0;    // Set: the mode list's index
    int source = 0;  // Copy: HDMI OUT A..H as 0..7
    int target = 0;  // the target list's index
    std::string path = {};
};
using Action = EdidRequest::Action;

// Removes trailing blanks only; blanks at the front or inside the text stay.
std::string trimmed(std::string_view text) {
    while (text.ends_with(' ')) text.remove_suffix(1);
    return std::string(text);
}

// Page entry reads every input (the status chain), then the command's button is pressed; once the
// operation is over, what it changed is read back by the page, and printed.
class EdidTask : public CliTask {
  public:
    explicit EdidTask(EdidRequest request) : request_(std::move(request)) {}

    // A file to download is chosen before the link opens: one the page does not take ends the run.
    std::optional<int> prepare(CliSession& s) override {
        // The other actions have no file to check, so the link is opened at once.
        if (request_.action != Action::Download) return std::nullopt;
        EdidPage& page = s.edid();
        // The path is handed to the session before the click that opens a file, so the page finds
        // it there instead of asking for one.
        s.giveFile(request_.path);
        page.clickOpenFile();
        // The page shows that it took the file by reporting the same path as accepted.
        if (page.acceptedPath() == request_.path) return std::nullopt;
        // A file that cannot be read counts as bad usage. One that was read but not taken ends as
        // refused, with the page's summary as the reason.
        if (page.fileUnreadable()) {
            s.output().message("Cannot read " + request_.path + ": " + page.fileRefusal());
            return kUsage;
        }
        s.output().message(page.fileView().summary);
        return kRefused;
    }

    void start(CliSession& s) override {
        s.edid();
        // Taken before the label is clicked, so the wait for page entry sees only the read that
        // this click starts.
        entryMark_ = s.outcomes().size();
        s.logic().onPageLabelClicked(PageId::Edid);
        // The entry read has no time-out of its own: wait for it as long as a step waits.
        s.startLimit(MainWindowLogic::kTakeOverDelayMs + kWaitMs);
    }

    // The stages follow one another without returning in between, so a single call can pass
    // through several of them if their outcomes are already there.
    std::optional<int> check(CliSession& s) override {
        EdidPage& page = s.edid();
        if (stage_ == Stage::Entering) {
            const Outcome* read = s.outcomeOf(Operation::EdidStatus, entryMark_);
            // Only a read that was not sent ends the run here. One that ended in another way, or
            // did not end within the limit, still lets the command's button be pressed.
            if (read && read->kind == OutcomeKind::NotSent) return CliSession::exitCode(*read);
            if (!read && !s.limitReached()) return s.failure();
            stage_ = Stage::Operating;
            // Has to be renewed before the press: "edid status" waits for the same operation as
            // page entry, and with the old mark the entry read would pass for its answer.
            operationMark_ = s.outcomes().size();
            press(page);
        }
        if (stage_ == Stage::Operating) {
            const Outcome* ended = s.outcomeOf(operation(), operationMark_);
            if (!ended) return s.failure();
            if (!ended->done()) return CliSession::exitCode(*ended);
            // Turns the pointer into its index in the outcome list and steps past it: an operation
            // that ended at index 4 makes the read-back count from 5. `ended` must point into that
            // list, so no copy of the outcome will do here.
            readMark_ = static_cast<std::size_t>(ended - s.outcomes().data()) + 1;
            stage_ = Stage::ReadingBack;
            // The read-back gets a full time limit of its own, whatever the operation before it
            // took.
            s.startLimit(kWaitMs);
        }
        // The refresh is the read; the other operations read back what they changed.
        if (request_.action != Action::Status && !s.outcomeOf(Operation::EdidStatus, readMark_)) {
            if (!s.limitReached()) return s.failure();
            s.output().message("The matrix did not report the EDID of the input.");
            return kTimeOut;
        }
        const bool all = request_.action == Action::Status || request_.target == kAllInputs;
        for (int n = 1; n <= kInputs; ++n) {
            // The target counts from 0 and n from 1, so target 2 prints input 3 alone.
            if (!all && n != request_.target + 1) continue;
            const std::string input = edidTargetItem(n - 1);
            Result result{withName(input, s.names().input(n)) + ": " + page.inputLabel(n),
                          {{"input", input}, {"edid", page.inputLabel(n)}}};
            addName(result, "name", s.names().input(n));
            s.output().result(result);
        }
        return kDone;
    }

  private:
    // Passed through in this order and never backwards; each stage is entered from check().
    enum class Stage { Entering, Operating, ReadingBack };

    // Names the operation whose outcome check() waits for, so it has to agree with the button that
    // press() clicks. Set stands for two of them, told apart by the mode.
    Operation operation() const {
        switch (request_.action) {
            case Action::Set:
                return request_.mode == kDefaultEdidMode ? Operation::EdidDefault : Operation::EdidSet;
            case Action::Copy:
                return Operation::EdidCopy;
            case Action::Download:
                return Operation::EdidDownload;
            case Action::Status:
                // Leaves the switch for the return below it, which gives the function a value on
                // every path.
                break;
        }
        return Operation::EdidStatus;
    }

    // The selections come before the click, since the click acts on what the page has selected at
    // that moment.
    void press(EdidPage& page) const {
        switch (request_.action) {
            case Action::Set:
                page.selectMode(request_.mode);
                page.selectSetTarget(request_.target);
                page.clickSet();
                break;
            case Action::Copy:
                page.selectCopySource(request_.source);
                page.selectCopyTarget(request_.target);
                page.clickCopy();
                break;
            case Action::Download:
                page.selectDownloadTarget(request_.target);
                page.clickDownload();
                break;
            case Action::Status:
                page.clickStatus();
                break;
        }
    }

    EdidRequest request_;
    Stage stage_ = Stage::Entering;
    std::size_t entryMark_ = 0;
    std::size_t operationMark_ = 0;
    std::size_t readMark_ = 0;
};

// The inputs a word names, by number, "all" or name: the target list's index, or why not.
std::variant<std::string, int> targetOf(const MatrixNames& names, const std::string& word) {
    // parseEdidTarget counts from 0 and namedPort from 1, hence the 1 added here and taken off
    // again at the end: "IN3" goes 2, 3, 2. "all" takes the same way and comes back as kAllInputs.
    const auto index = parseEdidTarget(word);
    const auto input = namedPort(names, true, word, index ? std::optional<int>(*index + 1) : std::nullopt,
                                 "1 to 8 (or IN1 to IN8) or all");
    if (const auto* error = std::get_if<std::string>(&input)) return *error;
    return std::get<int>(input) - 1;
}

// The words from `from` on, joined: an EDID name may come unquoted.
std::string joined(const Words& words, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
    return text;
}

}  // namespace

// Case does not matter: "ALL" and "In3" work, the latter giving index 2. A bare "in" leaves an
// empty word, which parseNumber refuses.
std::optional<int> parseEdidTarget(const std::string& word) {
    const std::string w = lower(word);
    if (w == "all") return kAllInputs;
    if (const auto n = parseNumber(w.rfind("in", 0) == 0 ? w.substr(2) : w, 1, kInputs)) return *n - 1;
    return std::nullopt;
}

std::optional<int> parseEdidMode(const std::string& text) {
    // Codes are tried before names, and code 1 is index 0. The highest code gives the index just
    // below kDefaultEdidMode, so the default EDID has no code of its own.
    if (const auto code = parseNumber(text, 1, kDefaultEdidMode)) return *code - 1;
    // Both sides are lowered and stripped of trailing blanks, so neither case nor padding in the
    // list matters. The rest of the name has to match in full.
    const std::string wanted = lower(trimmed(text));
    for (int index = 0; index < kEdidModeCount; ++index)
        if (lower(trimmed(edidModeItem(index))) == wanted) return index;
    return std::nullopt;
}

// Stops before kDefaultEdidMode, so only the entries that have a code are listed. Codes below 10
// get one more blank, which keeps the names in one column.
std::string edidModeHelp() {
    std::string text;
    for (int index = 0; index < kDefaultEdidMode; ++index)
        text += "  " + std::to_string(index + 1) + (index < 9 ? "   " : "  ") + trimmed(edidModeItem(index)) +
                "\n";
    return text;
}

Built buildEdidSet(const CommandWords& given) {
    const Words& words = given.words;
    // There is no upper limit on the words, because an unquoted EDID name may take up several.
    if (words.size() < 2) return std::string("give an input (or all) and an EDID");
    const auto target = targetOf(given.names, words[0]);
    if (const auto* error = std::get_if<std::string>(&target)) return *error;
    const std::string name = joined(words, 1);
    const auto mode = parseEdidMode(name);
    if (!mode) return "EDID " + name + " is not a code 1 to 15 or a name of the list";
    return std::make_unique<EdidTask>(
        EdidRequest{.action = Action::Set, .mode = *mode, .target = std::get<int>(target)});
}

Built buildEdidDefault(const CommandWords& given) {
    const Words& words = given.words;
    if (words.size() != 1) return std::string("give an input (or all)");
    const auto target = targetOf(given.names, words[0]);
    if (const auto* error = std::get_if<std::string>(&target)) return *error;
    // The same request as "edid set" makes, with the mode fixed; EdidTask::operation() later
    // recognises it by that mode.
    return std::make_unique<EdidTask>(
        EdidRequest{.action = Action::Set, .mode = kDefaultEdidMode, .target = std::get<int>(target)});
}

Built buildEdidCopy(const CommandWords& given) {
    const Words& words = given.words;
    if (words.size() != 2) return std::string("give an output and an input (or all)");
    const auto source = namedPort(given.names, false, words[0], parseOutput(words[0]), "A to H (or 1 to 8)");
    if (const auto* error = std::get_if<std::string>(&source)) return *error;
    const auto target = targetOf(given.names, words[1]);
    if (const auto* error = std::get_if<std::string>(&target)) return *error;
    // The page's source list counts from 0, so output B, read as 2, is passed on as 1. The target
    // is already an index.
    return std::make_unique<EdidTask>(EdidRequest{
        .action = Action::Copy, .source = std::get<int>(source) - 1, .target = std::get<int>(target)});
}

// Only the words are checked here. The file itself is looked at in EdidTask::prepare(), before the
// link opens.
Built buildEdidDownload(const CommandWords& given) {
    const Words& words = given.words;
    if (words.size() != 2) return std::string("give an EDID file and an input (or all)");
    const auto target = targetOf(given.names, words[1]);
    if (const auto* error = std::get_if<std::string>(&target)) return *error;
    return std::make_unique<EdidTask>(
        EdidRequest{.action = Action::Download, .target = std::get<int>(target), .path = words[0]});
}

Built buildEdidStatus(const CommandWords& given) {
    if (!given.words.empty()) return "unexpected " + given.words[0];
    // The target keeps its default of 0, which is not used: check() prints every input for this
    // action.
    return std::make_unique<EdidTask>(EdidRequest{.action = Action::Status});
}

}  // namespace tessaroute::cli
