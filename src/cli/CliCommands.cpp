// The command table: one entry per command, each with the task that drives the pages for it.
#include <array>

#include "cli/CliCommandLine.h"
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
        s.logic().onPageLabelClicked(PageId::Matrix);
    }
    // Done once the take-over has run and the refresh is over (or a notice ended it).
    bool over(CliSession& s) {
        if (s.failure()) return true;
        if (s.logic().timers().isRunning(MainWindowLogic::takeOverTimer(PageId::Matrix))) return false;
        return !s.matrix().routeBusy();
    }
};

Result routeResult(int output, int input) {
    const std::string letter = outputLetter(output);
    return {
        letter + " " + (input == 0 ? "-" : std::to_string(input)),
        {{"output", letter}, {"input", input == 0 ? Result::Value(std::string("-")) : Result::Value(input)}}};
}

class RouteTask : public CliTask {
  public:
    RouteTask(int input, int output) : input_(input), output_(output) {}
    void start(CliSession& s) override { refresh_.start(s); }
    std::optional<int> check(CliSession& s) override {
        if (!refresh_.over(s)) return std::nullopt;
        if (s.failure()) return s.failure();
        MatrixPage& page = s.matrix();
        if (!clicked_) {
            clicked_ = true;
            page.clickInput(output_, input_);
            return std::nullopt;
        }
        if (page.output(output_).checkedInput != input_) {
            s.output().message("The matrix did not confirm the route.");
            return kRefused;
        }
        s.output().result(routeResult(output_, input_));
        return kDone;
    }

  private:
    int input_;
    int output_;
    MatrixRefresh refresh_;
    bool clicked_ = false;
};

class RoutesTask : public CliTask {
  public:
    void start(CliSession& s) override { refresh_.start(s); }
    std::optional<int> check(CliSession& s) override {
        if (!refresh_.over(s)) return std::nullopt;
        if (s.failure()) return s.failure();
        for (int k = 1; k <= matrix::kOutputs; ++k)
            s.output().result(routeResult(k, s.matrix().output(k).checkedInput));
        return kDone;
    }

  private:
    MatrixRefresh refresh_;
};

class StatusTask : public CliTask {
  public:
    void start(CliSession& s) override { s.general().statusClicked(); }
    std::optional<int> check(CliSession& s) override {
        if (s.failure()) return s.failure();
        if (s.popups().busy.shown()) return std::nullopt;
        const GeneralPage& page = s.general();
        for (const GeneralPage::PortLine& line : page.portLines())
            s.output().result({line.text, {{"port", line.name}, {"connected", line.connected}}});
        s.output().result({"Device: " + page.deviceText(), {{"device", page.deviceText()}}});
        s.output().result({"Version: " + page.versionText(), {{"version", page.versionText()}}});
        return kDone;
    }
};

// Beep and IR: the box is clicked when the setting read at link open differs. The page puts no
// time-out on the confirmation, so the command line waits as long as a status step does.
class SwitchTask : public CliTask {
  public:
    static constexpr int kWaitMs = GeneralPage::kStepMs;

    SwitchTask(std::uint8_t group, bool on) : group_(group), on_(on) {}
    void start(CliSession& s) override {
        if (!s.switchesRead()) return;
        GeneralPage& page = s.general();
        if (checked(page) == on_) return;
        mark_ = s.traffic().added(PageId::General);
        clicked_ = true;
        group_ == protocol::kBeepGroup ? page.beepClicked() : page.irClicked();
        s.startLimit(kWaitMs);
    }
    std::optional<int> check(CliSession& s) override {
        if (s.failure()) return s.failure();
        if (checked(s.general()) == on_ && s.switchesRead()) return done(s);
        if (!clicked_ || s.limitReached()) {
            s.output().message(notice::kTimeOut);
            return kTimeOut;
        }
        if (s.receivedFrame(PageId::General, mark_, group_, protocol::kSwitchSet)) {
            s.output().message("The matrix refused the change.");
            return kRefused;
        }
        return std::nullopt;
    }

  private:
    bool checked(const GeneralPage& page) const {
        return group_ == protocol::kBeepGroup ? page.beepChecked() : page.irChecked();
    }
    std::optional<int> done(CliSession& s) const {
        const char* name = group_ == protocol::kBeepGroup ? "beep" : "ir";
        const std::string state = on_ ? "on" : "off";
        s.output().result({std::string(name) + " " + state, {{name, state}}});
        return kDone;
    }

    std::uint8_t group_;
    bool on_;
    bool clicked_ = false;
    std::uint64_t mark_ = 0;
};

// The search, listened to for as long as the main window waits for a matrix to answer.
class DiscoverTask : public CliTask {
  public:
    void start(CliSession& s) override {
        s.general().search();
        s.startLimit(MainWindowLogic::kSearchLimitMs);
    }
    std::optional<int> check(CliSession& s) override {
        if (s.failure()) return s.failure();
        if (!s.limitReached()) return std::nullopt;
        const GeneralPage& page = s.general();
        const auto& ips = page.matrixIpEntries();
        const auto& macs = page.matrixSearch().foundMacs();
        for (std::size_t i = 0; i < ips.size(); ++i) {
            const std::string mac = i < macs.size() ? macs[i] : std::string();
            s.output().result({ips[i] + " " + mac, {{"ip", ips[i]}, {"mac", mac}}});
        }
        if (!ips.empty()) return kDone;
        s.output().message(MainWindowLogic::kSearchFailed);
        return kTimeOut;
    }
};

Built noWords(const Words& words, std::unique_ptr<CliTask> task) {
    if (!words.empty()) return "unexpected " + words[0];
    return task;
}

Built buildRoute(const Words& words) {
    if (words.size() != 2) return std::string("give an input and an output");
    const auto input = parseInput(words[0]);
    if (!input) return "input " + words[0] + " is not 1 to 8";
    const auto output = parseOutput(words[1]);
    if (!output) return "output " + words[1] + " is not A to H (or 1 to 8)";
    return std::make_unique<RouteTask>(*input, *output);
}

Built buildSwitch(const Words& words, std::uint8_t group) {
    if (words.size() != 1) return std::string("give on or off");
    const auto on = parseOnOff(words[0]);
    if (!on) return words[0] + " is not on or off";
    return std::make_unique<SwitchTask>(group, *on);
}

}  // namespace

const std::vector<CommandSpec>& commandTable() {
    static const std::vector<CommandSpec> kTable = {
        {"route", "route I O", "route input I (1-8) to output O (A-H)", true, buildRoute},
        {"routes", "routes", "the input of each of the eight outputs", true,
         [](const Words& w) { return noWords(w, std::make_unique<RoutesTask>()); }},
        {"status", "status", "the sixteen port lines, device and version", true,
         [](const Words& w) { return noWords(w, std::make_unique<StatusTask>()); }},
        {"beep", "beep on|off", "switch the beeper on or off", true,
         [](const Words& w) { return buildSwitch(w, protocol::kBeepGroup); }},
        {"ir", "ir on|off", "switch the IR remote control on or off", true,
         [](const Words& w) { return buildSwitch(w, protocol::kIrGroup); }},
        {"discover", "discover", "the matrices that answer the search, with IP and MAC", false,
         [](const Words& w) { return noWords(w, std::make_unique<DiscoverTask>()); }},
    };
    return kTable;
}

}  // namespace tessaroute::cli
