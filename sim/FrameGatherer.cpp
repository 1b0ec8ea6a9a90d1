#include "sim/FrameGatherer.h"

#include "link/CommandFrame.h"

namespace tessaroute::sim {

std::vector<FrameGatherer::Piece> FrameGatherer::feed(ByteView bytes) {
    std::vector<Piece> pieces;
    Bytes junk;
    auto flushJunk = [&] {
        if (junk.empty()) return;
        pieces.push_back({false, std::move(junk)});
        junk.clear();
    };
    for (std::uint8_t b : bytes) {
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
            pieces.push_back({true, std::move(pending_)});
            pending_.clear();
        }
    }
    flushJunk();
    return pieces;
}

}  // namespace tessaroute::sim
