// The command table: one entry per command, each with the task that drives the pages for it.
#include <array>

#include "cli/CliBackup.h"
#include "cli/CliCommandLine.h"
#include "cli/CliEdid.h"
#include "cli/CliFirmware.h"
#include "cli/CliNames.h"
#include "cli/CliSession.h"
#include "general/GeneralPage.h"
#include "link/CommandFrame.h"
#include "link/Protocol.h"
#include "matrix/MatrixPage.h"

namespace tessaroute::cli {

namespace {

using Words = std::vector<std::string>;

// The "Matrix" label clicked: the page takes the link over and reads the eight routes.
class MatrixRefresh {
  public:
    void start(CliSession& s) {
        s.matrix();
        // Counted before the click, so that over() looks for the outcome of this read and not one
        // recorded earlier.
        mark_ = s.outcomes().size();
        s.logic().onPageLabelClicked(PageId::Matrix);
    }
    // How the read of page entry ended; nullptr while it runs.
    const Outcome* over(const CliSession& s) const { return s.outcomeOf(Operation::Refresh, mark_); }

  private:
    // Number of outcomes on record when the page was entered.
    std::size_t mark_ = 0;
};

// Input 0 means that no input is known for the output: it prints as "-" in the text and in the
// JSON field, and no name is looked up for it. Otherwise the field holds the number itself, so
// output 2 with input 3 gives "B" and 3.
Result routeResult(const MatrixNames& names, int output, int input) {
    const std::string letter = outputLetter(output);
    const std::string inputName = input == 0 ? std::string() : names.input(input);
    Result result{
        withName(letter, names.output(output)) + " " +
            (input == 0 ? "-" : withName(std::to_string(input), inputName)),
        {{"output", letter}, {"input", input == 0 ? Result::Value(std::string("-")) : Result::Value(input)}}};
    addName(result, "outputName", names.output(output));
    addName(result, "inputName", inputName);
    return result;
}

// Works in two steps over repeated calls of check(): the page first has to finish reading the
// routes, then the input is clicked and the answer to that click awaited.
class RouteTask : public CliTask {
  public:
    RouteTask(int input, int output) : input_(input), output_(output) {}
    void start(CliSession& s) override { refresh_.start(s); }
    std::optional<int> check(CliSession& s) override {
        // Runs the first step once; later calls go straight to waiting for the route.
        if (!clicked_) {
            const Outcome* read = refresh_.over(s);
            // No outcome yet: the session's failure() decides whether the run ends here or goes on
            // waiting.
            if (!read) return s.failure();
            if (!read->done()) return CliSession::exitCode(*read);
            clicked_ = true;
            // A fresh mark just before the click, so only a Route outcome that follows it counts
            // as the answer.
            mark_ = s.outcomes().size();
            s.matrix().clickInput(output_, input_);
        }
        // Looked up in the same call as the click, so an outcome that is already there is not left
        // for the next event.
        const Outcome* routed = s.outcomeOf(Operation::Route, mark_);
        if (!routed) return s.failure();
        if (!routed->done()) {
            // These two kinds get a message from here; other failures end with their exit code
            // alone.
            if (routed->kind == OutcomeKind::Refused || routed->kind == OutcomeKind::NotSent)
                s.output().message("The matrix did not confirm the route.");
            return CliSession::exitCode(*routed);
        }
        s.output().result(routeResult(s.names(), output_, input_));
        return kDone;
    }

  private:
    int input_;
    int output_;
    MatrixRefresh refresh_;
    bool clicked_ = false;
    std::size_t mark_ = 0;
};

// Page entry already reads all the routes, so nothing is clicked here. Lines are printed only
// after the whole read is done, never for a part of it.
class RoutesTask : public CliTask {
  public:
    void start(CliSession& s) override { refresh_.start(s); }
    std::optional<int> check(CliSession& s) override {
        const Outcome* read = refresh_.over(s);
        if (!read) return s.failure();
        if (!read->done()) return CliSession::exitCode(*read);
        for (int k = 1; k <= matrix::kOutputs; ++k)
            s.output().result(routeResult(s.names(), k, s.matrix().output(k).checkedInput));
        return kDone;
    }

  private:
    MatrixRefresh refresh_;
};

// One click on the page's status button, then its results are printed: the port lines in the
// page's order, followed by device and version.
class StatusTask : public CliTask {
  public:
    void start(CliSession& s) override {
        // Taken before the click, so the outcome of an earlier status read is not mistaken for
        // this one.
        mark_ = s.outcomes().size();
        s.general().statusClicked();
    }
    std::optional<int> check(CliSession& s) override {
        const Outcome* read = s.outcomeOf(Operation::Status, mark_);
        if (!read) return s.failure();
        if (!read->done()) return CliSession::exitCode(*read);
        const GeneralPage& page = s.general();
        for (std::size_t i = 0; i < page.portLines().size(); ++i) {
            const GeneralPage::PortLine& line = page.portLines()[i];
            // Inputs first, then outputs; the name follows the line's text, as the page shows it.
            const int port = static_cast<int>(i % MatrixNames::kPorts) + 1;
            // The first kPorts lines belong to inputs and the rest to outputs. With eight ports a
            // side, index 10 is output 3 (10 % 8 + 1).
            std::string name = i < MatrixNames::kPorts ? s.names().input(port) : s.names().output(port);
            // A line without text gets no name either, so a name does not stand alone on the line.
            if (line.text.empty()) name.clear();
            Result result{withName(line.text, name), {{"port", line.name}, {"connected", line.connected}}};
            addName(result, "name", name);
            s.output().result(result);
        }
        s.output().result({"Device: " + page.deviceText(), {{"device", page.deviceText()}}});
        s.output().result({"Version: " + page.versionText(), {{"version", page.versionText()}}});
        return kDone;
    }

  private:
    std::size_t mark_ = 0;
};

// Beep and IR: the box is clicked until it shows the setting asked for; a setting not known is
// read first (one click), then switched (another). The page waits for the matrix's confirmation
// without a time-out of its own, so the command line waits as long as a status step does.
class SwitchTask : public CliTask {
  public:
    // Limit for each click, not for the whole command: it is started anew after every click.
    static constexpr int kWaitMs = GeneralPage::kStepMs;
    // Enough for the longest path: a box of unknown state is clicked once to learn it and once
    // more to switch it.
    static constexpr int kMostClicks = 2;

    SwitchTask(std::uint8_t group, bool on) : group_(group), on_(on) {}
    // Nothing is clicked at the start. The first click is left to check(), which first needs the
    // settings read at link open.
    void start(CliSession&) override {}
    // Each call judges the answer to the last click, then compares the box with the setting
    // wanted, and clicks again only if they differ. Asked for "on" with an unknown setting: click
    // one may report off, click two switches it, and the next call finds it on and prints it.
    std::optional<int> check(CliSession& s) override {
        // The settings read at link open never came: what the box shows tells nothing.
        if (clicks_ == 0 && !s.switchesRead()) {
            s.output().message(notice::kTimeOut);
            return kTimeOut;
        }
        if (clicks_ > 0) {
            const Outcome* answered = s.outcomeOf(operation(), mark_);
            if (!answered) {
                // The time limit is looked at only while no answer has come, so an answer that
                // arrives together with the limit still counts.
                if (!s.limitReached()) return s.failure();
                s.output().message(notice::kTimeOut);
                return kTimeOut;
            }
            if (answered->kind == OutcomeKind::Refused) {
                s.output().message("The matrix refused the change.");
                return kRefused;
            }
            if (!answered->done()) return CliSession::exitCode(*answered);
        }
        GeneralPage& page = s.general();
        // Also true before any click: a box already known to show the wanted setting is reported
        // without a change. An unknown setting never passes, whatever the box shows.
        if (known(page) && checked(page) == on_) return done(s);
        if (clicks_ == kMostClicks) {
            s.output().message("The matrix did not change the setting.");
            return kRefused;
        }
        // The count and the mark are set before the click, so the next call looks for this click's
        // answer and not the previous one's.
        ++clicks_;
        mark_ = s.outcomes().size();
        group_ == protocol::kBeepGroup ? page.beepClicked() : page.irClicked();
        s.startLimit(kWaitMs);
        return std::nullopt;
    }

  private:
    // Any group other than kBeepGroup is handled as IR; checked(), known() and done() make the
    // same choice and have to stay in step with this one.
    Operation operation() const { return group_ == protocol::kBeepGroup ? Operation::Beep : Operation::Ir; }
    bool checked(const GeneralPage& page) const {
        return group_ == protocol::kBeepGroup ? page.beepChecked() : page.irChecked();
    }
    bool known(const GeneralPage& page) const {
        return group_ == protocol::kBeepGroup ? page.beepKnown() : page.irKnown();
    }
    // The name serves both as the first word of the text line and as the JSON field, as in "beep
    // on" and a beep field holding "on".
    std::optional<int> done(CliSession& s) const {
        const char* name = group_ == protocol::kBeepGroup ? "beep" : "ir";
        const std::string state = on_ ? "on" : "off";
        s.output().result({std::string(name) + " " + state, {{name, state}}});
        return kDone;
    }

    std::uint8_t group_;
    bool on_;
    int clicks_ = 0;
    std::size_t mark_ = 0;
};

// The search, listened to for as long as the main window waits for a matrix to answer.
class DiscoverTask : public CliTask {
  public:
    void start(CliSession& s) override {
        // Taken before the search starts, so that only its own outcome ends the wait.
        mark_ = s.outcomes().size();
        s.general().search();
    }
    std::optional<int> check(CliSession& s) override {
        const Outcome* searched = s.outcomeOf(Operation::Search, mark_);
        // Keeps waiting without asking failure(), unlike the tasks that need a link: this
        // command's table entry does not ask for one.
        if (!searched) return std::nullopt;
        if (searched->kind == OutcomeKind::NotSent) return kNoLink;
        const GeneralPage& page = s.general();
        const auto& ips = page.matrixIpEntries();
        const auto& macs = page.matrixSearch().foundMacs();
        for (std::size_t i = 0; i < ips.size(); ++i) {
            // Addresses and MACs are two lists matched by index. If the MAC list is shorter, the
            // entry is still printed, with an empty MAC.
            const std::string mac = i < macs.size() ? macs[i] : std::string();
            s.output().result({ips[i] + " " + mac, {{"ip", ips[i]}, {"mac", mac}}});
        }
        // The exit code follows from what was found: one address is enough for success, none
        // counts as a time-out.
        if (!ips.empty()) return kDone;
        s.output().message(MainWindowLogic::kSearchFailed);
        return kTimeOut;
    }

  private:
    std::size_t mark_ = 0;
};

// For commands that take no arguments. The task is built before the words are checked, and is
// destroyed here with its pointer if a word is left over.
Built noWords(const CommandWords& given, std::unique_ptr<CliTask> task) {
    if (!given.words.empty()) return "unexpected " + given.words[0];
    return task;
}

Built buildRoute(const CommandWords& given) {
    const Words& words = given.words;
    if (words.size() != 2) return std::string("give an input and an output");
    // The word goes in twice, as typed and as a parsed number, because it may be a port's name as
    // well; `true` asks for the input side and `false` below for the output side. Either result is
    // a message or a port from 1.
    const auto input = namedPort(given.names, true, words[0], parseInput(words[0]), "1 to 8");
    if (const auto* error = std::get_if<std::string>(&input)) return *error;
    const auto output = namedPort(given.names, false, words[1], parseOutput(words[1]), "A to H (or 1 to 8)");
    if (const auto* error = std::get_if<std::string>(&output)) return *error;
    return std::make_unique<RouteTask>(std::get<int>(input), std::get<int>(output));
}

// Shared by beep and ir, which differ just in the group they pass. Only lower-case "on" and "off"
// are accepted, so "ON" is refused.
Built buildSwitch(const CommandWords& given, std::uint8_t group) {
    const Words& words = given.words;
    if (words.size() != 1) return std::string("give on or off");
    const auto on = parseOnOff(words[0]);
    if (!on) return words[0] + " is not on or off";
    return std::make_unique<SwitchTask>(group, *on);
}

}  // namespace

// Built on the first call and constant from then on, so pointers to its entries, such as
// Invocation::command, stay valid. The order of entries is the order in the help text and in the
// choices listed for an incomplete name; matching does not depend on it, since the longest name
// wins.
const std::vector<CommandSpec>& commandTable() {
    static const std::vector<CommandSpec> kTable = {
        {"route", "route I O", "route input I (1-8) to output O (A-H)", true, buildRoute},
        {"routes", "routes", "the input of each of the eight outputs", true,
         [](const CommandWords& w) { return noWords(w, std::make_unique<RoutesTask>()); }},
        {"status", "status", "the sixteen port lines, device and version", true,
         [](const CommandWords& w) { return noWords(w, std::make_unique<StatusTask>()); }},
        {"beep", "beep on|off", "switch the beeper on or off", true,
         [](const CommandWords& w) { return buildSwitch(w, protocol::kBeepGroup); }},
        {"ir", "ir on|off", "switch the IR remote control on or off", true,
         [](const CommandWords& w) { return buildSwitch(w, protocol::kIrGroup); }},
        {"discover", "discover", "the matrices that answer the search, with IP and MAC", false,
         [](const CommandWords& w) { return noWords(w, std::make_unique<DiscoverTask>()); }},
        {"edid set", "edid set IN|all EDID", "give inputs a built-in EDID (a code or name below)", true,
         buildEdidSet},
        {"edid default", "edid default IN|all", "give inputs the matrix's default EDID", true,
         buildEdidDefault},
        {"edid copy", "edid copy O IN|all", "copy the EDID of the display on output O to inputs", true,
         buildEdidCopy},
        {"edid download", "edid download FILE IN|all", "download an EDID file (128 or 256 bytes) to inputs",
         true, buildEdidDownload},
        {"edid status", "edid status", "the EDID each of the eight inputs uses", true, buildEdidStatus},
        {"fw merge", "fw merge --main A.bin --slave B.bin --ir C.bin --panel D.bin [--key KK]",
         "merge processor images into one firmware file (no link needed)", false, buildFwMerge,
         fwMergeOptions()},
        {"fw upgrade",
         "fw upgrade FILE [--key KK]",
         "upgrade the matrix's firmware from a .fw (or .BIN) file",
         true,
         buildFwUpgrade,
         {"--key"}},
        {"backup", "backup FILE", "read the matrix's set-up and write it to a backup file", true, buildBackup},
        {"compare", "compare FILE", "list how the matrix differs from a backup file (1: it differs)", true,
         buildCompare},
        {"restore", "restore FILE [--yes] [--with-network]",
         "list the differences from a backup file; --yes applies them and compares again", true, buildRestore,
         {"--yes", "--with-network"}},
    };
    return kTable;
}

}  // namespace tessaroute::cli
