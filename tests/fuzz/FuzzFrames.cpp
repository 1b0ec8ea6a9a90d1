// Arbitrary bytes through the serial collector (byte by byte) and the TCP buffer (in chunkings
// taken from the input), each checked against a plain model of the gathering rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/FrameCollector.h"
#include "link/TcpLink.h"
#include "link/TcpReceiveBuffer.h"
#include "link/TracePane.h"

using namespace tessaroute;

namespace {

#define CHECK(condition) \
    if (!(condition)) std::abort()

constexpr std::size_t kFrame = CommandFrame::kSize;

// No line of a trace pane holds more than 13 entries ("XX " each).
void checkLines(const std::string& pane) {
    std::size_t start = 0;
    while (start < pane.size()) {
        std::size_t end = pane.find("\r\n", start);
        if (end == std::string::npos) end = pane.size();
        CHECK((end - start) % 3 == 0);
        CHECK((end - start) / 3 <= kFrame);
        start = end + 2;
    }
}

void fuzzCollector(ByteView data) {
    FrameCollector collector;
    // Junk bytes are traced without counting towards a line, so only the line breaks of the
    // serial pane are checked here: one per 13 gathered bytes. The counted pane never exceeds 13.
    TracePane trace;
    int gatheredSinceBreak = 0;
    // The model: idle until an A5, then exactly 13 bytes, yielded when the header is A5 5B.
    Bytes held;
    for (std::uint8_t b : data) {
        const auto result = collector.feed(b);
        trace.receivedCountedByte(b);
        if (result.gathered) ++gatheredSinceBreak;
        CHECK(result.lineBreak == (gatheredSinceBreak == static_cast<int>(kFrame)));
        if (result.lineBreak) gatheredSinceBreak = 0;

        const bool modelGathers = !held.empty() || b == CommandFrame::kHeader1;
        CHECK(result.gathered == modelGathers);
        std::optional<Bytes> modelFrame;
        if (modelGathers) {
            held.push_back(b);
            if (held.size() == kFrame) {
                if (held[1] == CommandFrame::kHeader2) modelFrame = held;
                held.clear();
            }
        }
        CHECK(result.frame.has_value() == modelFrame.has_value());
        if (result.frame) {
            CHECK(CommandFrame::hasHeader(result.frame->frame.view()));
            CHECK(Bytes(result.frame->frame.view().begin(), result.frame->frame.view().end()) == *modelFrame);
            CHECK(result.frame->signedSum == CommandFrame::signedSum(result.frame->frame.view()));
        }
        CHECK(collector.count() >= 0 && collector.count() <= static_cast<int>(kFrame));
        CHECK(static_cast<std::size_t>(collector.count()) == held.size());
        CHECK(collector.collecting() == !held.empty());
    }
    checkLines(trace.received());
}

void fuzzTcpBuffer(ByteView data) {
    TcpReceiveBuffer buffer;
    TracePane trace;
    // The model: bytes before an A5 5B lead-in are dropped (an A5 may still lead in); from the
    // lead-in, exactly 13 bytes make a frame.
    Bytes modelHeld;
    std::size_t i = 0;
    while (i + 2 <= data.size()) {
        // Two bytes give the next chunk's length, up to a little over one read.
        const std::size_t length = (data[i] | (data[i + 1] << 8)) % (TcpLink::kReadSize + 100) + 1;
        i += 2;
        const ByteView chunk = data.subspan(i, std::min(length, data.size() - i));
        i += chunk.size();

        const auto frames = buffer.append(chunk);
        std::vector<Bytes> modelFrames;
        for (std::uint8_t b : chunk) {
            if (modelHeld.size() == 1 && b != CommandFrame::kHeader2) modelHeld.clear();
            if (modelHeld.empty() && b != CommandFrame::kHeader1) continue;
            modelHeld.push_back(b);
            if (modelHeld.size() == kFrame) {
                modelFrames.push_back(modelHeld);
                modelHeld.clear();
            }
        }
        CHECK(frames.size() == modelFrames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            CHECK(CommandFrame::hasHeader(frames[f].view()));
            CHECK(Bytes(frames[f].view().begin(), frames[f].view().end()) == modelFrames[f]);
            trace.receivedLine(frames[f].view());
            trace.sent(frames[f].view());
        }
        CHECK(buffer.size() == modelHeld.size());
        CHECK(buffer.size() < kFrame);
        trace.sent(chunk.first(std::min<std::size_t>(chunk.size(), 40)));
    }
    checkLines(trace.received());
    checkLines(trace.sentText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    fuzzCollector(bytes);
    fuzzTcpBuffer(bytes);
    return 0;
}
