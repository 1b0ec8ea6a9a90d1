// Throughput of frame gathering, the handling of one reply by a page, and the simulated matrix's
// reply time per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "general/GeneralPage.h"

#include "link/FrameCollector.h"
#include "link/TcpReceiveBuffer.h"
#include "sim/FrameGatherer.h"
#include "sim/MatrixDevice.h"
#include "support/Fakes.h"

using namespace tessaroute;

namespace {

// Replies with a little junk between them, as a noisy serial line delivers them.
Bytes replyStream(std::size_t frames) {
    std::mt19937 random(7);
    Bytes stream;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame =
            CommandFrame::build({0x01, 0x04, static_cast<std::uint8_t>(i % 8 + 1), 0x00, 0xFF});
        stream.insert(stream.end(), frame.view().begin(), frame.view().end());
        if (i % 4 == 0) stream.push_back(static_cast<std::uint8_t>(random() & 0x7F));
    }
    return stream;
}

void FrameCollectorBytes(benchmark::State& state) {
    const Bytes stream = replyStream(1000);
    FrameCollector collector;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::uint8_t b : stream) frames += collector.feed(b).frame.has_value();
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(FrameCollectorBytes);

void TcpReceiveBufferReads(benchmark::State& state) {
    const Bytes stream = replyStream(1000);
    const auto chunk = static_cast<std::size_t>(state.range(0));
    TcpReceiveBuffer buffer;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < stream.size(); i += chunk)
            frames += buffer.append(ByteView(stream).subspan(i, std::min(chunk, stream.size() - i))).size();
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(TcpReceiveBufferReads)->Arg(5)->Arg(13)->Arg(1024);

// One reply as the serial port hands it over, byte by byte, through the "General" page: gathering,
// the received trace, the checksum test and the decoding (the beep setting, which sends nothing).
void FrameHandling(benchmark::State& state) {
    tessaroute::testing::PageRig rig;
    tessaroute::testing::FakePortProbe probe;
    tessaroute::testing::FakeDiscoverySocket discovery;
    GeneralPage page(rig.services(), rig.serial, *rig.timers, probe, discovery);
    const auto reply = CommandFrame::build({0x01, 0x0B, 0x00, 0x00, 0xFF});
    std::size_t handled = 0;
    for (auto _ : state) {
        for (std::uint8_t b : reply.view()) page.onSerialByte(b, 3);
        // The received trace grows with every reply; empty it now and then, outside the timing.
        if (++handled % 4096 == 0) {
            state.PauseTiming();
            page.link().trace().clearReceived();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(page.beepChecked());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FrameHandling)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

void SimReplyPerFrame(benchmark::State& state) {
    sim::MatrixDevice device;
    const auto request = CommandFrame::build({0x02, 0x03, 0x03, 0x00, 0x02});
    for (auto _ : state) benchmark::DoNotOptimize(device.handle(request.view()));
}
BENCHMARK(SimReplyPerFrame);

void SimGatherAndReply(benchmark::State& state) {
    sim::MatrixDevice device;
    device.faults(*sim::FaultKey::parse("01:04:05")).unsignedSumOnly = true;
    const Bytes stream = replyStream(1000);  // status replies make valid status queries too
    for (auto _ : state) {
        sim::FrameGatherer gatherer;
        std::size_t replies = 0;
        for (const auto& piece : gatherer.feed(stream))
            if (piece.isFrame) replies += device.handle(piece.bytes).replies.size();
        benchmark::DoNotOptimize(replies);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000));
}
BENCHMARK(SimGatherAndReply);

}  // namespace

BENCHMARK_MAIN();
