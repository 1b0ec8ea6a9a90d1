#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "firmware/FirmwareImage.h"
#include "link/Bytes.h"
#include "link/CommandFrame.h"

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

// The matrix's side of the firmware upgrade of parts 1 to 3, free of faults (the device applies its
// upgrade faults around it). It keeps every block it received, so a test can compare the image with
// the file. Time comes from the caller.
class FirmwareModel {
  public:
    static constexpr std::size_t kDataFrameSize = BlockDataFrame::kSize;

    struct Output {
        std::vector<Bytes> replies;
        int delayMs = 0;
        std::size_t rawFollows = 0;            // a data frame of this size comes next
        std::optional<std::int64_t> wakeAtMs;  // poll() has something then
        bool taken = false;                    // a data frame checked, its block kept and acknowledged
    };

    // The block whose data frame is due.
    struct Expected {
        int part;
        int block;
        bool final;
    };

    FirmwareTiming& timing() { return timing_; }

    // Whether the matrix answers at all at `nowMs` (not rebooting).
    bool awake(std::int64_t nowMs) const { return nowMs >= rebootUntil_; }

    // An upgrade command (group 20); nothing for any other frame.
    std::optional<Output> handle(const CommandFrame& request);
    // Whether the next raw bytes are a block's data frame, and which block's.
    bool expectsData() const { return expected_.has_value(); }
    const std::optional<Expected>& expected() const { return expected_; }
    // The data frame that followed a block header.
    Output receiveData(ByteView frame, std::int64_t nowMs);
    // A command frame came where a data frame was expected: that block is given up.
    void dropExpectedData() { expected_.reset(); }
    // The matrix gives up the part under way (it went to standby, or refused a new start): no
    // further block is taken until a part starts again.
    void stopUpgrade();
    // The block just taken went unacknowledged: the matrix waits for it again instead of taking it
    // as its part's only block once the link is quiet.
    void blockNotAcknowledged() { quietDue_.reset(); }
    // Replies that fall due by `nowMs` without a request (a single-block part written).
    std::vector<Bytes> poll(std::int64_t nowMs);

    // Blocks received for part 1 to 3, concatenated (256 bytes each, padding included).
    const Bytes& received(int part) const { return received_[partIndex(part)]; }
    // Parts reported written, in order.
    const std::vector<int>& written() const { return written_; }

  private:
    static std::size_t partIndex(int part) {
        return static_cast<std::size_t>(part < 1 || part > 3 ? 0 : part - 1);
    }
    Bytes partWritten(int part, std::int64_t atMs);
    void startPart(int part);

    FirmwareTiming timing_;
    int part_ = 0;         // the part being received, 0: none
    int preparation_ = 0;  // part 1: preparation commands answered
    std::optional<Expected> expected_;
    std::optional<std::int64_t> quietDue_;  // part written by the quiet rule at this time
    std::int64_t rebootUntil_ = 0;
    std::array<Bytes, 3> received_;
    std::vector<int> written_;
};

}  // namespace tessaroute::sim
