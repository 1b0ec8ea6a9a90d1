#include "discovery/MatrixSearch.h"

namespace tessaroute {

namespace {
constexpr std::size_t kTraceLine = 13;
}

bool MatrixSearch::start(std::function<void()> onReadable) {
    found_.clear();
    foundIps_.clear();
    buffer_.clear();
    socket_.close();
    if (!socket_.bind(kPort)) return false;
    socket_.setReadHandler(std::move(onReadable));
    const std::uint8_t request[] = {DiscoveryBuffer::kRequestByte};
    socket_.broadcast(request, kPort);
    return true;
}

std::optional<DiscoveryAnswer> MatrixSearch::read(TracePane& trace) {
    const Bytes datagram = socket_.read(DiscoveryBuffer::kReadSize);
    for (std::uint8_t b : datagram) {
        const std::size_t count = buffer_.appendByte(b);
        trace.receivedByte(b);
        if (count % kTraceLine == 0) trace.receivedLineBreak();
    }
    if (!buffer_.ready()) return std::nullopt;
    auto answer = buffer_.evaluate();
    if (!answer) return answer;
    // A matrix answering again, or a flood of answers, is one entry; the list stays bounded.
    for (std::size_t i = 0; i < found_.size(); ++i)
        if (found_[i] == answer->mac && foundIps_[i] == answer->ip) return std::nullopt;
    if (found_.size() >= kMaxFound) return std::nullopt;
    // The selection is the page's to make: a later answer never moves it.
    found_.push_back(answer->mac);
    foundIps_.push_back(answer->ip);
    return answer;
}

void MatrixSearch::select(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < found_.size())
        selectedMac_ = found_[static_cast<std::size_t>(index)];
    else
        selectedMac_.clear();
}

}  // namespace tessaroute
