// Arbitrary bytes as a firmware file and as an unscrambled image: the load check must agree with a
// plain model of what the upgrader does with the part bounds, and every part it passes must be one
// the upgrade can carry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "firmware/FirmwareCheck.h"

using namespace tessaroute;
using namespace tessaroute::firmware;

namespace {

#define CHECK(condition) \
    if (!(condition)) std::abort()

struct Sent {
    int part;
    std::uint64_t markerAt;
    std::uint64_t dataStart;
    std::uint64_t dataLength;
};

struct Run {
    bool succeeds = false;  // the last part ends at the end of the file
    std::vector<Sent> sent;
};

// The upgrader's own steps: start the part named by the two bytes, set its bound from the bound of
// the part before it, and after its reboot go on from that bound. A run that has not ended after
// more starts than there are parts repeats itself.
Run upgraderModel(const FirmwareImage& image) {
    Run run;
    std::array<std::uint64_t, 5> bound{};
    std::uint64_t pos = 0;
    for (int start = 0; start < 6; ++start) {
        const std::uint8_t a = image.at(pos);
        const std::uint8_t b = image.at(pos + 1);
        int part = 0;
        if (a == 0xA5 && b == 0x5A) part = 1;
        if (a == 0xA4 && b == 0x5B) part = 2;
        if (a == 0xA3 && b == 0x5C) part = 3;
        if (part == 0) return run;  // "Upgrade failed!"; also part 4, which nothing completes
        std::uint64_t first = 0;
        if (part == 1) {
            bound[1] = image.length();
            first = 2;
        } else {
            first = bound[part - 1] + 2;
            std::uint64_t i = first;
            while (i < image.length() && !image.isBoundary(i)) ++i;
            bound[part] = i;
        }
        const std::uint64_t length = bound[part] - first;
        if (length >= kPartDataLimit) return run;  // block numbers would wrap
        run.sent.push_back({part, pos, first, length});
        if (bound[part] >= image.length()) {
            run.succeeds = true;
            return run;
        }
        pos = bound[part];
    }
    return run;
}

void checkImage(const FirmwareImage& image) {
    const FirmwareCheck check = checkFirmware(image);
    for (const auto& line : check.lines) CHECK(line.size() >= 2 && line.ends_with("\r\n"));
    const Run run = upgraderModel(image);

    bool honest = run.succeeds;
    std::array<bool, 5> seen{};
    for (const auto& s : run.sent) {
        honest = honest && s.dataStart == s.markerAt + 2 && !seen[s.part];
        seen[s.part] = true;
    }
    const bool marked = markerOf(image.at(0), image.at(1)) != nullptr;
    CHECK((check.verdict == Verdict::NoPart) == !marked);
    CHECK((check.verdict == Verdict::Ready) == honest);
    if (check.verdict != Verdict::Ready) return;

    CHECK(check.parts.size() == run.sent.size());
    CHECK(check.lines.size() == check.parts.size() + 1);
    for (std::size_t i = 0; i < check.parts.size(); ++i) {
        const PartPlan& p = check.parts[i];
        CHECK(p.part == run.sent[i].part);
        CHECK(p.markerAt == run.sent[i].markerAt);
        CHECK(p.dataStart == run.sent[i].dataStart);
        CHECK(p.dataLength == run.sent[i].dataLength);
        CHECK(p.blocks() >= 1 && p.blocks() <= kMaxBlocks);
        for (std::size_t k : {std::size_t{0}, p.blocks() - 1})
            CHECK(BlockDataFrame::checks(image.dataFrame(p.dataStart, k).view()));
    }
    CHECK(check.parts.back().end == image.length());
    CHECK(check.time.totalMs() > check.time.fixedDelayMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    checkImage(FirmwareImage(Bytes(bytes.begin(), bytes.end())));

    const std::uint8_t key = size > 0 ? data[0] : kScrambleKey;
    const FirmwareLoad load = loadFirmware(bytes, key);
    CHECK(load.image.has_value() == load.check.accepted());
    if (size > kFileCapacity) CHECK(!load.image);
    if (load.image) {
        CHECK(load.image->length() == size);
        CHECK(scrambled(load.image->bytes(), key) == Bytes(bytes.begin(), bytes.end()));
    }
    return 0;
}
