#pragma once

#include <vector>

#include "link/Bytes.h"

namespace tessaroute::sim {

// The matrix's side of the link: splits a byte stream into 13-byte frames that start with A5 5B.
// A lone A5 that is not followed by 5B gives up at once, so junk never swallows the next frame.
class FrameGatherer {
  public:
    struct Piece {
        bool isFrame = false;  // a whole 13-byte frame; otherwise bytes that belong to no frame
        Bytes bytes;
    };

    // Frames and discarded runs, in the order they arrived; a frame still incomplete stays held.
    std::vector<Piece> feed(ByteView bytes);
    std::size_t held() const { return pending_.size(); }

  private:
    Bytes pending_;
};

}  // namespace tessaroute::sim
