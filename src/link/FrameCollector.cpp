/*
 * Gathers bytes one at a time into a 13-byte frame, hands it out only when its header passes, and
 * starts over either way.
 */
#include "link/FrameCollector.h"

namespace tessaroute {

FrameCollector::Result FrameCollector::feed(std::uint8_t byte) {
    Result result;
    if (byte == CommandFrame::kHeader1 || collecting_) {
        bytes_[count_] = byte;
        sum_ += static_cast<std::int8_t>(byte);
        ++count_;
        ++lineCount_;
        collecting_ = true;
        result.gathered = true;
        if (count_ == static_cast<int>(CommandFrame::kSize)) {
            if (CommandFrame::hasHeader(bytes_)) result.frame = Gathered{CommandFrame(bytes_), sum_};
            reset();
        }
    }
    if (lineCount_ >= static_cast<int>(CommandFrame::kSize)) {
        result.lineBreak = true;
        lineCount_ = 0;
    }
    return result;
}

// Leaves lineCount_ alone: after a reset 5 bytes into a line, the next line break comes 8 gathered
// bytes later.
void FrameCollector::reset() {
    bytes_ = {};
    count_ = 0;
    collecting_ = false;
    sum_ = 0;
}

}  // namespace tessaroute
