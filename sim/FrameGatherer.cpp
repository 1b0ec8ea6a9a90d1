/*
 * Cuts a byte stream into whole frames, raw blocks and runs of stray bytes. push() appends to
 * input_, and next() reads on from read_ until a piece is ready; unfinished ones wait in pending_
 * or raw_ for later input. expectRaw() has to be called right after the frame that announces the
 * data, before next() reads further, which feed() leaves no room for.
 */
#include "sim/FrameGatherer.h"

#include "link/CommandFrame.h"

namespace tessaroute::sim {

std::vector<FrameGatherer::Piece> FrameGatherer::feed(ByteView bytes) {
    push(bytes);
    std::vector<Piece> pieces;
    while (auto piece = next()) pieces.push_back(std::move(*piece));
    return pieces;
}

void FrameGatherer::push(ByteView bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void FrameGatherer::expectRaw(std::size_t count) {
    rawWanted_ = count;
}

std::optional<FrameGatherer::Piece> FrameGatherer::takeJunk() {
    if (junk_.empty()) return std::nullopt;
    Piece piece{false, false, std::move(junk_)};
    junk_.clear();
    return piece;
}

std::optional<FrameGatherer::Piece> FrameGatherer::next() {
    if (ready_) {
        auto piece = std::move(ready_);
        // A moved-from optional still holds a value, so without the reset the piece would come out
        // again.
        ready_.reset();
        return piece;
    }
    auto complete = [this](Piece piece) -> std::optional<Piece> {
        if (auto junk = takeJunk()) {
            ready_ = std::move(piece);
            return junk;
        }
        return piece;
    };
    while (read_ < input_.size()) {
        const std::uint8_t b = input_[read_++];
        // Comes before the header search, so A5 5B inside block data starts no frame.
        if (rawWanted_ > 0) {
            raw_.push_back(b);
            if (raw_.size() < rawWanted_) continue;
            rawWanted_ = 0;
            Piece piece{false, true, std::move(raw_)};
            raw_.clear();
            return complete(std::move(piece));
        }
        if (pending_.empty()) {
            if (b == CommandFrame::kHeader1)
                pending_.push_back(b);
            else
                junk_.push_back(b);
            continue;
        }
        // In A5 A5 5B the first A5 is junk and the second opens the frame.
        if (pending_.size() == 1 && b != CommandFrame::kHeader2) {
            junk_.push_back(pending_.front());
            pending_.clear();
            if (b == CommandFrame::kHeader1)
                pending_.push_back(b);
            else
                junk_.push_back(b);
            continue;
        }
        pending_.push_back(b);
        if (pending_.size() == CommandFrame::kSize) {
            Piece piece{true, false, std::move(pending_)};
            pending_.clear();
            return complete(std::move(piece));
        }
    }
    // A frame begun in pending_ survives this; junk goes out without waiting for it.
    input_.clear();
    read_ = 0;
    return takeJunk();
}

}  // namespace tessaroute::sim
