#pragma once

#include <optional>

namespace tessaroute::firmware {

// Timer ids of the "FW Upgrade" page. The upgrade uses 1 to 42, the notice 55.
constexpr int kPreparationDelayTimer = 1;  // part 1 accepted -> first preparation command
constexpr int kFirstDataTimer = 2;         // block 0 header -> its data frame
constexpr int kDataTimer = 3;              // block k header -> its data frame
constexpr int kRebootFirstTimer = 4;       // device queries on 4 to 11
constexpr int kRebootLastTimer = 11;
constexpr int kAnnouncePart1Timer = 15;      // and 16
constexpr int kAnnounceTimer = 17;           // and 18: parts 2 to 4
constexpr int kBlockTimer = 33;              // and 34
constexpr int kSecondPreparationTimer = 36;  // and 37
constexpr int kFirstPreparationTimer = 38;   // and 39
constexpr int kFirstBlockTimer = 40;         // and 41
constexpr int kWrittenTimer = 42;            // last block acknowledged -> "part written"
constexpr int kNoticeTimer = 55;

// The fixed gaps; nothing answers them, so they are no time-outs.
constexpr int kPreparationDelayMs = 200;
constexpr int kFirstDataDelayMs = 200;
constexpr int kDataDelayMs = 100;

// The guarded steps of an upgrade: each sends, waits, resends when the wait runs out and fails
// when the last wait runs out too.
enum class Step {
    AnnouncePart1,
    Announce,
    FirstPreparation,
    SecondPreparation,
    FirstBlock,
    Block,
    Written,
    Reboot
};

// How a failed step is reported: "Write to NAME failed", "Upgrading NAME failed" or, for a part
// never reported written, "Time out: NAME was not reported written".
enum class FailureWording { WriteTo, Upgrading, NotWritten };

struct StepGuard {
    Step step;
    int firstTimer;
    int firstMs;
    int resendMs;
    int waits;
    FailureWording failure;
};

inline constexpr StepGuard kStepGuards[] = {
    {Step::AnnouncePart1, kAnnouncePart1Timer, 3000, 3000, 2, FailureWording::WriteTo},
    {Step::Announce, kAnnounceTimer, 3000, 3000, 2, FailureWording::Upgrading},
    {Step::FirstPreparation, kFirstPreparationTimer, 3000, 3000, 2, FailureWording::WriteTo},
    {Step::SecondPreparation, kSecondPreparationTimer, 4000, 4000, 2, FailureWording::WriteTo},
    {Step::FirstBlock, kFirstBlockTimer, 7000, 7000, 2, FailureWording::Upgrading},
    {Step::Block, kBlockTimer, 7000, 8000, 2, FailureWording::Upgrading},
    // Nothing to resend: one wait, long enough for a matrix to write a part of 65,535 bytes.
    {Step::Written, kWrittenTimer, 30000, 30000, 1, FailureWording::NotWritten},
    // The device query eight times over 24 s.
    {Step::Reboot, kRebootFirstTimer, 3000, 3000, 8, FailureWording::WriteTo},
};

constexpr std::optional<StepGuard> guardOf(Step step) {
    for (const StepGuard& g : kStepGuards)
        if (g.step == step) return g;
    return std::nullopt;
}

}  // namespace tessaroute::firmware
