#pragma once

#include <vector>

#include "link/Bytes.h"

namespace tessaroute::sim {

// The matrix's side of the link: splits a byte stream into 13-byte frames that start with A5 5B.
// A lone A5 that is not followed by 5B gives up at once, so junk never swallows the next frame.
// After an EDID data announce the next 290 bytes are one raw block, whatever they hold.
class FrameGatherer {
  public:
    struct Piece {
        bool isFrame = false;  // a whole 13-byte frame
        bool isBlock = false;  // a whole raw block; neither: bytes that belong to no frame
        Bytes bytes;
    };

    // Frames, blocks and discarded runs, in the order they arrived; an incomplete one stays held.
    std::vector<Piece> feed(ByteView bytes);
    std::size_t held() const { return pending_.size() + block_.size(); }
    bool inBlock() const { return blockSize_ > 0; }

    // The size of the raw block that follows this frame (0: none).
    static std::size_t blockAfter(ByteView frame);

  private:
    Bytes pending_;
    Bytes block_;
    std::size_t blockSize_ = 0;
};

}  // namespace tessaroute::sim
