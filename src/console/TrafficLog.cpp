/*
 * Turns each page's link traffic into timestamped lines and renders them as text. Sent bytes
 * become a line at once, while received bytes go one by one through receive(), which gathers them
 * in the page's record until a frame or a run of stray bytes is ready. add() and event() both
 * stamp the line, append it, drop the oldest lines beyond the limit and then tell the observer.
 * Held stray bytes are flushed before a send, an event or a new frame, so they appear ahead of it;
 * a partly gathered frame stays held until its remaining bytes come.
 */
#include "console/TrafficLog.h"

#include <cstdio>

#include "console/FrameNames.h"
#include "link/CommandFrame.h"

namespace tessaroute::console {

namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

std::string timeOfDay(std::int64_t ms) {
    ms %= kMsPerDay;
    // The remainder of a negative time is negative, so a day is added: -1 ms becomes 86399999 and
    // prints as 23:59:59.999.
    if (ms < 0) ms += kMsPerDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

}  // namespace

std::string TrafficLine::text() const {
    std::string line = timeOfDay(ms);
    switch (direction) {
        case TrafficDirection::Sent:
            // The three labels are padded to the same twelve characters, so the bytes start in one
            // column.
            line += "  sent      ";
            break;
        case TrafficDirection::Received:
            line += "  received  ";
            break;
        case TrafficDirection::Event:
            line += "  event     ";
            break;
    }
    line += toHex(bytes);
    // The gap separates bytes from meaning; an event line has no bytes, so its meaning follows the
    // direction column directly.
    if (!meaning.empty()) line += (bytes.empty() ? "" : "  ") + meaning;
    return line;
}

TrafficLog::TrafficLog(Clock clock, std::size_t maxLines) : clock_(std::move(clock)), maxLines_(maxLines) {}

void TrafficLog::onTraffic(PageId page, TrafficDirection direction, ByteView bytes) {
    if (direction == TrafficDirection::Sent) {
        // What came before a send is all there is of it.
        flushStray(page);
        add(page, direction, Bytes(bytes.begin(), bytes.end()));
        return;
    }
    for (std::uint8_t byte : bytes) receive(page, byte);
}

void TrafficLog::onUnexpected(PageId page, ByteView frame) {
    std::string meaning = "unexpected: ";
    const std::string known = names_ ? frameMeaning(TrafficDirection::Received, frame, *names_)
                                     : frameMeaning(TrafficDirection::Received, frame);
    // A frame with no known meaning is shown as hex, so the event still tells what arrived.
    meaning += known.empty() ? toHex(frame) : known;
    event(page, std::move(meaning));
}

void TrafficLog::event(PageId page, std::string meaning) {
    flushStray(page);
    PageRecord& record = pageOf(page);
    record.lines.push_back(TrafficLine{clock_(), TrafficDirection::Event, {}, std::move(meaning)});
    ++record.added;
    while (record.lines.size() > maxLines_) record.lines.pop_front();
    if (observer_) observer_(page, record.lines.back());
}

void TrafficLog::receive(PageId page, std::uint8_t byte) {
    PageRecord& record = pageOf(page);
    if (record.frame.empty() && byte != CommandFrame::kHeader1) {
        record.stray.push_back(byte);
        // A run is cut at the length of a frame, so a stream without any header byte still yields
        // lines instead of being held without end.
        if (record.stray.size() >= CommandFrame::kSize) flushStray(page);
        return;
    }
    // An empty frame here means this byte is the header that starts one; within a frame the same
    // value is taken as data.
    if (record.frame.empty()) flushStray(page);
    record.frame.push_back(byte);
    if (record.frame.size() < CommandFrame::kSize) return;
    Bytes frame = std::move(record.frame);
    // The next byte's handling depends on the frame being empty, which a move alone does not
    // promise.
    record.frame.clear();
    add(page, TrafficDirection::Received, std::move(frame));
}

void TrafficLog::flushStray(PageId page) {
    PageRecord& record = pageOf(page);
    if (record.stray.empty()) return;
    Bytes stray = std::move(record.stray);
    record.stray.clear();
    add(page, TrafficDirection::Received, std::move(stray));
}

void TrafficLog::add(PageId page, TrafficDirection direction, Bytes bytes) {
    PageRecord& record = pageOf(page);
    TrafficLine line{clock_(), direction, std::move(bytes), {}};
    // The meaning is read from the line's own bytes because the parameter has been moved from.
    line.meaning =
        names_ ? frameMeaning(direction, line.bytes, *names_) : frameMeaning(direction, line.bytes);
    record.lines.push_back(std::move(line));
    ++record.added;
    while (record.lines.size() > maxLines_) record.lines.pop_front();
    if (observer_) observer_(page, record.lines.back());
}

void TrafficLog::clear() {
    // Only finished lines go: the running totals stay, and so do gathered bytes, so a frame cut by
    // the clearing still completes as a new line.
    for (PageRecord& record : pages_) record.lines.clear();
}

std::string TrafficLog::text(PageId page) const {
    std::string out;
    for (const TrafficLine& line : lines(page)) out += line.text() + "\n";
    return out;
}

std::string TrafficLog::allText() const {
    std::string out;
    for (PageId page : kPageIds) {
        out += std::string("[") + pageTitle(page) + "]\n";
        out += text(page);
    }
    return out;
}

}  // namespace tessaroute::console
