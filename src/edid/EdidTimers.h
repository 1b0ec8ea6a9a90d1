#pragma once

#include <array>
#include <optional>

namespace tessaroute::edid {

// Timer ids of the "EDID" page. Every command of an operation is guarded on a run of timers: the
// first wait, then (for most) one resend and its wait.
constexpr int kDataBlockDelayTimer = 2;
constexpr int kNoticeTimer = 55;
constexpr int kProgressTimer = 60;
constexpr int kFirstStatusTimer = 70;
constexpr int kLastStatusTimer = 85;

constexpr int kWaitMs = 5000;
constexpr int kDataBlockDelayMs = 200;

constexpr int kInputs = 8;

// The guarded steps of the page's operations.
enum class Step {
    Prepare,
    DefaultAll,
    SetAll,
    DefaultOne,
    SetOne,
    CopyAll,
    CopyOne,
    DownloadOne,
    DownloadAll,
    DataBlock,   // the result of the raw data block: one wait, never resent
    Connection,  // the copy source's connection query: one wait, never resent
    Status1,     // Status1 + (n - 1): the status of input n
};

constexpr int statusTimer(int input) {
    return kFirstStatusTimer + 2 * (input - 1);
}
constexpr Step statusStep(int input) {
    return static_cast<Step>(static_cast<int>(Step::Status1) + input - 1);
}
// The input a status step asks for, 0 for the other steps.
constexpr int inputOf(Step step) {
    const int n = static_cast<int>(step) - static_cast<int>(Step::Status1) + 1;
    return n >= 1 && n <= kInputs ? n : 0;
}

// How an unanswered step ends: the full time-out of the set, copy and download commands, or the
// short one of the connection and status queries.
enum class TimeOut { Full, Short };

struct StepGuard {
    Step step;
    int firstTimer;
    int waits;
    TimeOut timeOut;
};

constexpr std::array<StepGuard, 11 + kInputs> kStepGuards = [] {
    std::array<StepGuard, 11 + kInputs> rows{{
        {Step::Prepare, 5, 2, TimeOut::Full},
        {Step::DefaultAll, 11, 2, TimeOut::Full},
        {Step::SetAll, 13, 2, TimeOut::Full},
        {Step::DefaultOne, 19, 2, TimeOut::Full},
        {Step::SetOne, 21, 2, TimeOut::Full},
        {Step::CopyAll, 23, 2, TimeOut::Full},
        {Step::CopyOne, 25, 2, TimeOut::Full},
        {Step::DownloadOne, 27, 2, TimeOut::Full},
        {Step::DownloadAll, 29, 2, TimeOut::Full},
        {Step::DataBlock, 3, 1, TimeOut::Full},
        {Step::Connection, 58, 1, TimeOut::Short},
    }};
    for (int n = 1; n <= kInputs; ++n) rows[10 + n] = {statusStep(n), statusTimer(n), 2, TimeOut::Short};
    return rows;
}();

constexpr std::optional<StepGuard> guardOf(Step step) {
    for (const StepGuard& g : kStepGuards)
        if (g.step == step) return g;
    return std::nullopt;
}

}  // namespace tessaroute::edid
