#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "link/Bytes.h"
#include "link/LinkState.h"
#include "link/LinkTraffic.h"
#include "names/MatrixNames.h"

namespace tessaroute::console {

// One write to the link, or one frame (or run of stray bytes) from it.
struct TrafficLine {
    std::int64_t ms = 0;  // milliseconds of the local day when the line ended
    TrafficDirection direction = TrafficDirection::Sent;
    Bytes bytes;
    std::string meaning;  // empty when not known

    // "12:34:56.789  sent  A5 5B 02 03 03 00 02 00 00 00 00 00 F6  route input 3 to output B"
    std::string text() const;
};

// The traffic console's record: every page's traffic as lines, the last kMaxLines per page.
// Received bytes are cut into frames the way the pages gather them (a frame starts at an A5 and
// takes the next twelve bytes); stray bytes between frames make lines of their own.
class TrafficLog : public LinkTraffic {
  public:
    static constexpr std::size_t kMaxLines = 10000;
    // Milliseconds of the local day (an injected clock keeps tests deterministic).
    using Clock = std::function<std::int64_t()>;
    // A line was added to the page's record.
    using Observer = std::function<void(PageId page, const TrafficLine& line)>;

    explicit TrafficLog(Clock clock, std::size_t maxLines = kMaxLines);

    void onTraffic(PageId page, TrafficDirection direction, ByteView bytes) override;
    // An event line: "unexpected: route input 3 to output B".
    void onUnexpected(PageId page, ByteView frame) override;
    // An event line of the page's record: "link lost: The matrix closed the connection.".
    void event(PageId page, std::string text);

    const std::deque<TrafficLine>& lines(PageId page) const { return pageOf(page).lines; }
    // Lines ever added to the page, the dropped ones and the cleared ones included.
    std::uint64_t added(PageId page) const { return pageOf(page).added; }
    void clear();

    // One page's lines, one per text line; and every page under its caption, for the saved file.
    std::string text(PageId page) const;
    std::string allText() const;

    void setObserver(Observer observer) { observer_ = std::move(observer); }
    // The port names new lines use; kept by the caller, read at each line (nullptr: none).
    void setNames(const MatrixNames* names) { names_ = names; }

  private:
    struct PageRecord {
        std::deque<TrafficLine> lines;
        std::uint64_t added = 0;
        Bytes frame;  // a received frame being gathered
        Bytes stray;  // received bytes outside any frame
    };
    PageRecord& pageOf(PageId page) { return pages_[static_cast<std::size_t>(page) - 1]; }
    const PageRecord& pageOf(PageId page) const { return pages_[static_cast<std::size_t>(page) - 1]; }
    void add(PageId page, TrafficDirection direction, Bytes bytes);
    void receive(PageId page, std::uint8_t byte);
    void flushStray(PageId page);

    Clock clock_;
    std::size_t maxLines_;
    std::array<PageRecord, 4> pages_;
    Observer observer_;
    const MatrixNames* names_ = nullptr;
};

}  // namespace tessaroute::console
