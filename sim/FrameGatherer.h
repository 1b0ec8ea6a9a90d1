#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "link/Bytes.h"

namespace tessaroute::sim {

// The matrix's side of the link: splits a byte stream into 13-byte frames that start with A5 5B.
// A lone A5 that is not followed by 5B gives up at once, so junk never swallows the next frame.
// After a firmware block header the device takes the next bytes raw, whatever they hold.
class FrameGatherer {
  public:
    struct Piece {
        bool isFrame = false;  // a whole 13-byte frame
        bool isRaw = false;    // the bytes asked for by expectRaw(); neither: bytes of no frame
        Bytes bytes;
    };

    // Frames and discarded runs, in the order they arrived; a frame still incomplete stays held.
    std::vector<Piece> feed(ByteView bytes);

    // The same one piece at a time, so that what the device makes of a frame can change how the
    // bytes after it are taken.
    void push(ByteView bytes);
    std::optional<Piece> next();
    // The next `count` bytes form one raw piece.
    void expectRaw(std::size_t count);

    std::size_t held() const { return pending_.size() + raw_.size() + (input_.size() - read_); }

  private:
    std::optional<Piece> takeJunk();

    Bytes input_;
    std::size_t read_ = 0;
    Bytes pending_;
    Bytes junk_;
    Bytes raw_;
    std::size_t rawWanted_ = 0;
    std::optional<Piece> ready_;  // a frame that waits while the junk before it goes out
};

}  // namespace tessaroute::sim
