#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "firmware/FirmwareImage.h"
#include "link/Bytes.h"
#include "link/CommandFrame.h"
#include "sim/Faults.h"

namespace tessaroute::sim {

// How long the matrix takes. atOnce() answers without delay and reboots at once.
struct FirmwareTiming {
    int preparationMs = 100;  // the second preparation step (the flash is erased)
    int blockMs = 5;          // writing one block before acknowledging it
    int rebootMs = 2000;      // after the part written reply; nothing is answered meanwhile
    // A part whose only block came with the ordinary header counts as written once no further
    // header has come for this long: nothing else tells the matrix it was the last.
    int lastBlockQuietMs = 1000;

    static FirmwareTiming atOnce() { return {0, 0, 0, 1000}; }
};

// The matrix's side of the firmware upgrade of parts 1 to 3. It keeps every block it received, so a
// test can compare the image with the file. Time comes from the caller.
class FirmwareModel {
  public:
    static constexpr std::size_t kDataFrameSize = BlockDataFrame::kSize;

    struct Output {
        std::vector<Bytes> replies;
        int delayMs = 0;
        bool closeConnection = false;
        std::size_t rawFollows = 0;            // a data frame of this size comes next
        std::optional<std::int64_t> wakeAtMs;  // poll() has something then
        bool held = false;                     // the replies wait for SimServer::releaseHeld()
    };

    FirmwareTiming& timing() { return timing_; }

    // Whether the matrix answers at all at `nowMs` (not rebooting, not gone).
    bool awake(std::int64_t nowMs) const;
    bool gone() const { return gone_; }

    // An upgrade command (group 20); nothing for any other frame.
    // The faults are the device's: the upgrade faults hang on the block state kept here.
    std::optional<Output> handle(const CommandFrame& request, const FirmwareFaults& faults);
    // Whether the next raw bytes are a block's data frame.
    bool expectsData() const { return expected_.has_value(); }
    // The data frame that followed a block header.
    Output receiveData(ByteView frame, std::int64_t nowMs, const FirmwareFaults& faults);
    // A command frame came where a data frame was expected: that block is given up.
    void dropExpectedData() {
        expected_.reset();
        dataAfterStandby_ = false;
    }
    // Replies that fall due by `nowMs` without a request (a single-block part written).
    std::vector<Bytes> poll(std::int64_t nowMs, const FirmwareFaults& faults);

    // Blocks received for part 1 to 3, concatenated (256 bytes each, padding included).
    const Bytes& received(int part) const { return received_[partIndex(part)]; }
    // Parts reported written, in order.
    const std::vector<int>& written() const { return written_; }
    // Whether the link is to close once the replies just given have gone out (closeAtReboot).
    bool takeLinkClose() { return std::exchange(linkClosePending_, false); }

  private:
    struct Expected {
        int part;
        int block;
        bool final;
    };

    static std::size_t partIndex(int part) {
        return static_cast<std::size_t>(part < 1 || part > 3 ? 0 : part - 1);
    }
    Output partWritten(int part, std::int64_t atMs, const FirmwareFaults& faults);
    void startPart(int part);

    FirmwareTiming timing_;
    int part_ = 0;         // the part being received, 0: none
    int preparation_ = 0;  // part 1: preparation commands answered
    std::optional<Expected> expected_;
    std::optional<std::int64_t> quietDue_;  // part written by the quiet rule at this time
    std::int64_t rebootUntil_ = 0;
    bool gone_ = false;
    bool ackLost_ = false;
    bool ackCorrupted_ = false;
    bool standbySent_ = false;
    bool dataAfterStandby_ = false;  // the data frame due is swallowed without an answer
    bool linkClosePending_ = false;
    std::array<Bytes, 3> received_;
    std::vector<int> written_;
};

}  // namespace tessaroute::sim
