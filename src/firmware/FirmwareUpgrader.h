#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareTimers.h"
#include "firmware/UpgradeFrames.h"
#include "link/CommandFrame.h"
#include "link/Timers.h"
#include "page/GuardedExchange.h"
#include "page/Outcome.h"

namespace tessaroute {

// What the upgrader needs of its page.
class UpgradeHost {
  public:
    virtual ~UpgradeHost() = default;
    virtual void sendFrame(const CommandFrame& frame) = 0;
    virtual void sendRaw(ByteView bytes) = 0;
    // A line for "Messages", ending in "\r\n".
    virtual void appendMessage(const std::string& line) = 0;
    virtual void showNotice(const std::string& text, int ms) = 0;
    virtual bool noticeShowing() const = 0;
    // Runs `then` once the notice now showing has closed.
    virtual void whenNoticeClosed(std::function<void()> then) = 0;
    virtual void showMessageBox(const std::string& text) = 0;
    // Notification 1049 with 0: the page buttons may be used again.
    virtual void notifyIdle() = 0;
    // Progress, the "Upgrade" button or `running` changed.
    virtual void upgradeChanged() = 0;
    // The upgrade ended, once per "Upgrade": how, and with what.
    virtual void upgradeEnded(OutcomeKind kind, const std::string& detail) {
        (void)kind;
        (void)detail;
    }
};

// The firmware upgrade: announces each part of the image, walks part 1 through its two
// preparation commands, streams each part in blocks (header, fixed gap, data frame, one block in
// flight), waits for the reboot and goes on with the next part or ends.
//
//   Idle --begin--> Announced --accepted--> [part 1: PreparationDelay -> FirstPreparation ->
//   SecondPreparation] -> FirstBlockGap -> FirstBlockSent --ack--> (BlockGap -> BlockSent --ack-->)*
//   -> AwaitWritten --written--> Rebooting --device back (any type)--> Announced (next part) | Idle
//   (success)
//
// Every wait is guarded (FirmwareTimers.h); a last time-out shows "Time out!" and, once it has
// closed, ends the upgrade with the step's line (Failing meanwhile).
class FirmwareUpgrader {
  public:
    enum class Phase {
        Idle,
        Announced,
        PreparationDelay,
        FirstPreparation,
        SecondPreparation,
        FirstBlockGap,
        FirstBlockSent,
        BlockGap,
        BlockSent,
        AwaitWritten,
        Rebooting,
        Failing,
    };

    static constexpr const char* kUpgradeFailed = "Upgrade failed!";
    static constexpr const char* kPart1Refused = "Write to Part_1.1.0.0 failed!";
    static constexpr const char* kPart2Refused = "Write to Part_2.1.0.0 failed";
    static constexpr const char* kRebooting = "System rebooting,Please wait...\r\n";
    static constexpr const char* kRebootOk = "System reboot ok\r\n";
    static constexpr const char* kSuccess = "Firmware upgrade Successfully\r\n";

    FirmwareUpgrader(Timers& timers, UpgradeHost& host);

    // Replaces the image (an empty one: nothing loaded). Not while running.
    void setImage(FirmwareImage image) { image_ = std::move(image); }
    // The bar of a newly loaded file starts at 0. Not while running.
    void clearProgress() { progressPosition_ = 0; }
    // The device type the matrix reported outside an upgrade: a changed type after a reboot is
    // said in "Messages".
    void setDeviceType(std::uint8_t type) { deviceType_ = type; }
    const FirmwareImage& image() const { return image_; }

    // "Upgrade": starts over from the first part of the image. Ignored while running.
    void begin();
    // One received frame; true when the upgrader acted on it.
    bool handleReply(const CommandFrame& frame);
    // True for the upgrader's own timers.
    bool onTimer(int id);
    // Ends a running upgrade at once with `line` (standby, a lost link). A block header whose data
    // frame is still due gets it first when `flushData` is set: the matrix takes the bytes after a
    // header as its data, whatever they are, and would swallow the next upgrade's start.
    void stop(const std::string& line, OutcomeKind kind = OutcomeKind::LinkLost, bool flushData = false);
    // Sends the device query again (a reconnected link during the reboot wait).
    void resendDeviceQuery();

    bool running() const { return running_; }
    Phase phase() const { return phase_; }
    bool rebooting() const { return phase_ == Phase::Rebooting; }
    bool upgradeEnabled() const { return upgradeEnabled_; }
    int progressMaximum() const { return progressMaximum_; }
    int progressPosition() const { return progressPosition_; }
    int currentPart() const { return currentPart_; }
    int blockNumber() const { return blockNumber_; }
    const firmware::PartEnds& ends() const { return ends_; }

    // The name a part goes by in "Messages": Part_1.1.0.0, Part_2.1.0.0, Part 3, Part 4.
    static std::string partName(int part);
    static std::string failureLine(firmware::Step step, int part);

  private:
    void startPart(std::uint64_t markerAt, bool afterReboot);
    void sendStep(firmware::Step step, int attempt);
    void sendBlockHeader(std::size_t k);
    void prepareBlock(std::size_t k);
    void sendFirstBlock();
    void onBlockReceived(int part, std::uint8_t k);
    void onPartWritten(int part);
    void onBackAfterReboot(std::uint8_t deviceType);
    void stopTimers();
    void endWith(const std::string& line, OutcomeKind kind, const std::string& detail);
    // A reply that ends the upgrade (a refusal) counts only while a step waits for the matrix.
    bool answerAwaited() const { return exchange_.anyWaiting() || phase_ == Phase::AwaitWritten; }
    std::string partsStarted() const;
    void timedOut(firmware::Step step);
    const firmware::PartPlan& plan() const { return plans_[static_cast<std::size_t>(currentPart_)]; }
    bool sendingBlocks() const;
    void changed() { host_.upgradeChanged(); }

    Timers& timers_;
    UpgradeHost& host_;
    GuardedExchange exchange_;
    FirmwareImage image_;

    Phase phase_ = Phase::Idle;
    bool running_ = false;
    bool upgradeEnabled_ = true;
    int progressMaximum_ = 0;
    int progressPosition_ = 0;
    std::uint64_t progressCount_ = 0;
    int currentPart_ = 0;
    int blockNumber_ = 0;
    firmware::PartEnds ends_{};
    std::array<firmware::PartPlan, 5> plans_{};
    std::array<bool, 5> started_{};
    BlockDataFrame pending_;
    std::optional<std::uint8_t> deviceType_;
    // Bumped whenever an upgrade begins or ends, so a failure waiting for its notice to close
    // does not end a later one.
    unsigned generation_ = 0;
    // Held by the notice's continuation: the notice may close after the upgrader has gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tessaroute
