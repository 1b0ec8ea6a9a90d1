#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/CommandFrame.h"
#include "link/Timers.h"
#include "names/PortSignal.h"
#include "page/GuardedExchange.h"

namespace tessaroute {

// The status chain of the "General" page: its nineteen steps (device type, size, version, then
// the sixteen ports), which phase it is in, and what its replies showed. The page drives it (the
// busy popup, notices, the link); this part owns the steps' waits and what they read.
class StatusChain {
  public:
    static constexpr int kLineCount = 16;  // IN1..IN8, then OUTA..OUTH
    static constexpr int kFirstPortStep = 4;
    static constexpr int kLastStep = 19;
    // The last step of the device read after "Connect".
    static constexpr int kVersionStep = 3;
    // The step whose reply clears the query mark.
    static constexpr int kQueryMarkStep = 11;
    static constexpr int kStepMs = 5000;
    static constexpr const char* kNotKnown = "Not Known";

    enum class Phase {
        Idle,
        // The device read after "Connect": steps 1 to 3, without the busy popup.
        DeviceRead,
        // The same, with a "Status" pressed meanwhile that starts once it has ended.
        DeviceReadThenStatus,
        // "Status" over TCP connects first.
        Reconnecting,
        // A status operation runs, from the press (or the device-type report) to its outcome.
        Running,
    };

    struct PortLine {
        std::string name;  // "IN1" .. "OUTH"
        std::string text;
        bool connected = false;
        bool stale = false;  // read before the link was lost: the port may have changed since
    };

    // Step n waits on timers 2n - 1 and 2n.
    StatusChain(Timers& timers, GuardedExchange::Handlers handlers);

    GuardedExchange& steps() { return steps_; }
    bool stepWaiting() const;
    Phase phase() const { return phase_; }
    void setPhase(Phase phase) { phase_ = phase; }
    bool reading() const { return phase_ == Phase::DeviceRead || phase_ == Phase::DeviceReadThenStatus; }
    bool operationRunning() const { return phase_ == Phase::Reconnecting || phase_ == Phase::Running; }

    // The query of step `index` (1..19).
    static CommandFrame query(int index);
    // The step (1..19) a reply answers, or 0.
    static int stepOf(const CommandFrame& frame);
    // What step `index` reads, for an outcome: "size", "IN3", "OUTC".
    static std::string stepName(int index);
    // The reply to step `index` shown where it belongs.
    void show(int index, const CommandFrame& frame);
    // "device HDMI MATRIX 8X8, version 1.2"
    std::string summary() const { return "device " + deviceText_ + ", version " + versionText_; }

    const std::array<PortLine, kLineCount>& lines() const { return lines_; }
    void clearTexts();
    void clearLines();
    void markStale();
    // Input or output `port` (1..8) as its line last read it; unknown when not read or stale.
    PortSignal portSignal(bool input, int port) const;
    const std::string& deviceText() const { return deviceText_; }
    const std::string& versionText() const { return versionText_; }
    // Read before the link was lost: the matrix at the other end may since be another.
    bool deviceStale() const { return deviceStale_; }
    bool versionStale() const { return versionStale_; }

  private:
    GuardedExchange steps_;
    Phase phase_ = Phase::Idle;
    std::array<PortLine, kLineCount> lines_;
    std::string deviceType_;
    std::string deviceText_ = kNotKnown;
    std::string versionText_ = kNotKnown;
    bool deviceStale_ = false;
    bool versionStale_ = false;
};

}  // namespace tessaroute
