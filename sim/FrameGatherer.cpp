#include "sim/FrameGatherer.h"

#include "link/CommandFrame.h"
#include "link/Protocol.h"

namespace tessaroute::sim {

std::vector<FrameGatherer::Piece> FrameGatherer::feed(ByteView bytes) {
    std::vector<Piece> pieces;
    Bytes junk;
    auto flushJunk = [&] {
        if (junk.empty()) return;
        pieces.push_back({false, false, std::move(junk)});
        junk.clear();
    };
    for (std::uint8_t b : bytes) {
        if (blockSize_ > 0) {
            block_.push_back(b);
            if (block_.size() == blockSize_) {
                pieces.push_back({false, true, std::move(block_)});
                block_.clear();
                blockSize_ = 0;
            }
            continue;
        }
        if (pending_.empty()) {
            if (b == CommandFrame::kHeader1)
                pending_.push_back(b);
            else
                junk.push_back(b);
            continue;
        }
        if (pending_.size() == 1 && b != CommandFrame::kHeader2) {
            junk.push_back(pending_.front());
            pending_.clear();
            if (b == CommandFrame::kHeader1)
                pending_.push_back(b);
            else
                junk.push_back(b);
            continue;
        }
        pending_.push_back(b);
        if (pending_.size() == CommandFrame::kSize) {
            flushJunk();
            blockSize_ = blockAfter(pending_);
            pieces.push_back({true, false, std::move(pending_)});
            pending_.clear();
        }
    }
    flushJunk();
    return pieces;
}

std::size_t FrameGatherer::blockAfter(ByteView frame) {
    using namespace protocol;
    const bool announce = frame.size() == CommandFrame::kSize && frame[2] == kEdidGroup &&
                          (frame[3] == kEdidDownloadOne || frame[3] == kEdidDownloadAll) &&
                          frame[4] == kEdidDataFollows && frame[kEdidPhaseByte] == kEdidDataPhase;
    return announce ? kEdidDataBlockSize : 0;
}

}  // namespace tessaroute::sim
