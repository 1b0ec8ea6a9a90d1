/*
 * Turns a fixed table of nineteen queries into frames to send, matches incoming frames back to
 * their step, and keeps readable texts of what they reported. The step number is the key
 * throughout: query() builds the request for it, stepOf() finds it again from a reply, and show()
 * stores the values that reply carries. Numbers start at 1, so a table lookup subtracts one, and 0
 * stands for no step. Each line keeps its text apart from its stale flag, and portSignal() gives a
 * definite answer only for a line that has a text and is not stale.
 */
#include "general/StatusChain.h"

#include <vector>

#include "link/Protocol.h"

namespace tessaroute {

namespace {

using namespace protocol;

enum class StepShows { DeviceType, DeviceSize, Version, Line };

struct StatusStep {
    std::uint8_t command;
    std::uint8_t parameter;
    StepShows shows;
    int line;  // index into portLines() for StepShows::Line
};

using Shows = StepShows;
// Steps 1 to 19 of the status query; a port step's reply also echoes the port in byte 4.
constexpr std::uint8_t kIn = kInputConnectionQuery;
constexpr std::uint8_t kOut = kOutputConnectionQuery;
constexpr std::array<StatusStep, StatusChain::kLastStep> kSteps = {{
    {kDeviceTypeQuery, 0, Shows::DeviceType, -1},
    {kSizeQuery, 0, Shows::DeviceSize, -1},
    {kVersionQuery, 0, Shows::Version, -1},
    {kIn, 1, Shows::Line, 0},
    {kOut, 1, Shows::Line, 8},
    {kIn, 2, Shows::Line, 1},
    {kOut, 2, Shows::Line, 9},
    {kIn, 3, Shows::Line, 2},
    {kOut, 3, Shows::Line, 10},
    {kIn, 4, Shows::Line, 3},
    {kOut, 4, Shows::Line, 11},
    {kIn, 5, Shows::Line, 4},
    {kOut, 5, Shows::Line, 12},
    {kIn, 6, Shows::Line, 5},
    {kOut, 6, Shows::Line, 13},
    {kIn, 7, Shows::Line, 6},
    {kOut, 7, Shows::Line, 14},
    {kIn, 8, Shows::Line, 7},
    {kOut, 8, Shows::Line, 15},
}};
// Takes 1 to 19 only. The 0 that stepOf() returns for no match has no row, so a caller must sort
// it out first.
const StatusStep& step(int index) {
    return kSteps[static_cast<std::size_t>(index - 1)];
}

// Step 1 starts at timer 1, step 2 at 3 and step 19 at 37; the number skipped in between belongs
// to the same step, so no two steps share a timer.
std::vector<GuardedExchange::Guard> stepGuards() {
    std::vector<GuardedExchange::Guard> guards;
    for (int n = 1; n <= StatusChain::kLastStep; ++n)
        guards.push_back({n, 2 * n - 1, StatusChain::kStepMs, StatusChain::kStepMs});
    return guards;
}

}  // namespace

StatusChain::StatusChain(Timers& timers, GuardedExchange::Handlers handlers) : steps_(timers, stepGuards()) {
    steps_.setHandlers(std::move(handlers));
    for (int n = 0; n < 8; ++n) {
        lines_[static_cast<std::size_t>(n)].name = "IN" + std::to_string(n + 1);
        lines_[static_cast<std::size_t>(n) + 8].name = std::string("OUT") + static_cast<char>('A' + n);
    }
}

bool StatusChain::stepWaiting() const {
    for (int n = 1; n <= kLastStep; ++n)
        if (steps_.stage(n) != GuardedExchange::Stage::Idle) return true;
    return false;
}

CommandFrame StatusChain::query(int index) {
    return CommandFrame::build({kStatusGroup, step(index).command, step(index).parameter});
}

std::string StatusChain::stepName(int index) {
    const StatusStep& s = step(index);
    switch (s.shows) {
        case StepShows::DeviceType:
            return "device type";
        case StepShows::DeviceSize:
            return "size";
        case StepShows::Version:
            return "version";
        case StepShows::Line:
            break;
    }
    // Only port steps get this far. Their parameters start at 1, so output 3 is 'A' + 3 - 1, which
    // is 'C'.
    return s.command == kInputConnectionQuery ? "IN" + std::to_string(s.parameter)
                                              : std::string("OUT") + static_cast<char>('A' + s.parameter - 1);
}

int StatusChain::stepOf(const CommandFrame& frame) {
    if (frame.group() != kStatusGroup) return 0;
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        const StatusStep& s = kSteps[i];
        if (s.command != frame.command()) continue;
        // The two connection queries each fill eight rows, so for them the echoed port has to
        // match as well. A port outside 1 to 8 matches no row and ends as 0.
        if (s.shows != StepShows::Line || s.parameter == frame[kPortByte]) return static_cast<int>(i) + 1;
    }
    return 0;
}

void StatusChain::show(int index, const CommandFrame& frame) {
    const StatusStep& s = step(index);
    switch (s.shows) {
        case StepShows::DeviceType:
            // When the code has no name, the earlier one stays. The text is then rebuilt from the
            // bare name, which drops a size that an earlier step 2 had added.
            if (const char* name = deviceTypeName(frame[kPortByte])) deviceType_ = name;
            deviceText_ = deviceType_;
            deviceStale_ = false;
            break;
        case StepShows::DeviceSize:
            // Built from deviceType_ and not from deviceText_, so reading the size again replaces
            // the old one instead of adding a second.
            deviceText_ = deviceType_ + " " + std::to_string(frame[kFirstNumberByte]) + "X" +
                          std::to_string(frame[kSecondNumberByte]);
            deviceStale_ = false;
            break;
        case StepShows::Version:
            versionText_ =
                std::to_string(frame[kFirstNumberByte]) + "." + std::to_string(frame[kSecondNumberByte]);
            versionStale_ = false;
            break;
        case StepShows::Line: {
            PortLine& line = lines_[static_cast<std::size_t>(s.line)];
            line.connected = frame[kValueByte] != kOff;
            line.stale = false;
            line.text = "HDMI " + line.name + ": " + (line.connected ? "Connect" : "Disconnect");
            break;
        }
    }
}

// The connected and stale flags stay as they were; portSignal() still answers Unknown, because an
// empty text is enough for that.
void StatusChain::clearTexts() {
    for (PortLine& line : lines_) line.text.clear();
}

void StatusChain::clearLines() {
    for (PortLine& line : lines_) {
        line.text.clear();
        line.stale = false;
    }
}

void StatusChain::markStale() {
    // Assigned, not just set to true: a line without text has nothing that could be out of date,
    // so it loses its flag here.
    for (PortLine& line : lines_) line.stale = !line.text.empty();
    deviceStale_ = deviceText_ != kNotKnown;
    versionStale_ = versionText_ != kNotKnown;
}

PortSignal StatusChain::portSignal(bool input, int port) const {
    if (port < 1 || port > 8) return PortSignal::Unknown;
    const PortLine& line = lines_[static_cast<std::size_t>((input ? 0 : 8) + port - 1)];
    if (line.text.empty() || line.stale) return PortSignal::Unknown;
    return line.connected ? PortSignal::Present : PortSignal::Absent;
}

}  // namespace tessaroute
