// Arbitrary bytes into the simulated matrix, with faults chosen by the first input byte: it must
// never crash, and every reply is a 13-byte frame with the header and, unless corrupted on
// purpose, a valid checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/Protocol.h"
#include "sim/FrameGatherer.h"
#include "sim/MatrixDevice.h"

using namespace tessaroute;
using namespace tessaroute::sim;

#define CHECK(condition) \
    if (!(condition)) std::abort()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    MatrixDevice device;
    const std::uint8_t mode = data[0];
    // The second input byte picks which command the faults apply to: its low three bits fill the
    // first key field and its high four bits the second, so 0x53 gives {3, 5, -1}. The reference
    // points into the device, so the flags set below hold for each frame handled later.
    CommandFaults& faults = device.faults(FaultKey{data[1] & 0x07, data[1] >> 4, -1});
    faults.silent = mode & 0x01;
    faults.dropFirst = mode & 0x02;
    faults.badChecksum = mode & 0x04;
    faults.unsignedSumOnly = mode & 0x08;
    faults.standby = mode & 0x10;
    faults.close = mode & 0x20;
    device.state().standby = mode & 0x40;
    // 0x0C covers bits 2 and 3, the two faults that spoil a checksum; under any other fault the
    // checksums must still hold.
    const bool mayCorrupt = mode & 0x0C;

    FrameGatherer gatherer;
    const ByteView rest(data + 2, size - 2);
    // Either step is shorter than a 13-byte frame, so a frame is always pieced together from
    // several pushes.
    std::size_t chunk = (mode >> 7) ? 1 : 7;
    std::int64_t now = 0;
    for (std::size_t i = 0; i < rest.size(); i += chunk) {
        gatherer.push(rest.subspan(i, std::min(chunk, rest.size() - i)));
        while (auto piece = gatherer.next()) {
            CHECK(!piece->bytes.empty());
            if (piece->isRaw)
                CHECK(piece->bytes.size() == FirmwareModel::kDataFrameSize ||
                      piece->bytes.size() == protocol::kEdidDataBlockSize);
            if (!piece->isFrame && !piece->isRaw) continue;
            if (piece->isFrame) CHECK(piece->bytes.size() == CommandFrame::kSize);
            if (piece->isFrame) CHECK(CommandFrame::hasHeader(piece->bytes));
            now += 500;
            for (const Bytes& late : device.poll(now)) CHECK(late.size() == CommandFrame::kSize);
            const Response response = device.handle(piece->bytes, now);
            // This must reach the gatherer before its next piece is taken, since the bytes that
            // follow are then raw data and not a frame.
            if (response.rawFollows) gatherer.expectRaw(response.rawFollows);
            CHECK(!(response.closeConnection && !response.replies.empty()));
            for (const Bytes& reply : response.replies) {
                CHECK(reply.size() == CommandFrame::kSize);
                CHECK(CommandFrame::hasHeader(reply));
                if (!mayCorrupt) CHECK(CommandFrame::checksum(ByteView(reply.data(), 12)) == reply[12]);
            }
        }
        CHECK(gatherer.held() < protocol::kEdidDataBlockSize);
    }
    // The same bytes again, now without the gatherer, so the handlers also meet lengths that no
    // gathered piece has. The answers are dropped: only a crash counts here.
    device.handle(rest);  // any length
    device.handleBlock(rest);
    if (auto answer = device.discoveryAnswer(rest)) CHECK(answer->size() >= 50);
    for (std::size_t i = 0; i < device.state().routes.size(); ++i) CHECK(device.state().routes[i] <= 8);
    return 0;
}
