/*
 * Each byte passes through a state machine whose only state is count_, the number of frame bytes
 * held, so a frame cut off by one read resumes in the next.
 */
#include "link/TcpReceiveBuffer.h"

namespace tessaroute {

std::vector<CommandFrame> TcpReceiveBuffer::append(ByteView read) {
    std::vector<CommandFrame> frames;
    for (std::uint8_t b : read)
        if (auto frame = feed(b)) frames.push_back(*frame);
    return frames;
}

std::optional<CommandFrame> TcpReceiveBuffer::feed(std::uint8_t byte) {
    if (count_ == 0 && byte != CommandFrame::kHeader1) return std::nullopt;
    if (count_ == 1 && byte != CommandFrame::kHeader2) {
        // A5 A5 5B: the second A5 may still lead a frame in.
        count_ = byte == CommandFrame::kHeader1 ? 1 : 0;
        return std::nullopt;
    }
    bytes_[count_++] = byte;
    if (count_ < CommandFrame::kSize) return std::nullopt;
    // The old bytes stay until overwritten.
    count_ = 0;
    return CommandFrame(bytes_);
}

}  // namespace tessaroute
