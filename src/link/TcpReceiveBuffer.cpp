#include "link/TcpReceiveBuffer.h"

#include <algorithm>

namespace tessaroute {

std::optional<CommandFrame> TcpReceiveBuffer::append(ByteView read) {
    for (std::size_t i = 0; i < read.size() && i < kReadSize; ++i) appendByte(read[i]);
    return takeFrame();
}

std::size_t TcpReceiveBuffer::appendByte(std::uint8_t byte) {
    if (count_ < kCapacity) bytes_[count_++] = byte;
    return count_;
}

std::optional<CommandFrame> TcpReceiveBuffer::takeFrame() {
    if (count_ < CommandFrame::kSize) return std::nullopt;
    CommandFrame::Array first{};
    std::copy_n(bytes_.begin(), CommandFrame::kSize, first.begin());
    std::fill_n(bytes_.begin(), CommandFrame::kSize, 0);
    count_ = 0;
    return CommandFrame(first);
}

}  // namespace tessaroute
