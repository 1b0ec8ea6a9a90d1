// Slot images taken from the input through the merger: every file it writes must load, and its
// parts must carry the slot images exactly; every refusal must name a real obstacle.
//
// Input: byte 0 chooses the slots (bits 0-3), a wrong name for slots 1-3 (bit 4) and another
// scramble key (bit 5); bytes 1-8 are four slot lengths (two bytes each, times 4 when bit 6 is
// set); the images are the rest of the input, repeated as needed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwareMerger.h"

using namespace tessaroute;
using namespace tessaroute::firmware;

namespace {

#define CHECK(condition) \
    if (!(condition)) std::abort()

constexpr std::size_t kHeader = 9;

Bytes partData(const FirmwareImage& image, const PartPlan& p) {
    const auto d = image.bytes().subspan(p.dataStart, p.dataLength);
    return Bytes(d.begin(), d.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t key = (mode & 0x20) ? data[1] : kScrambleKey;
    const ByteView fill(data + kHeader, size - kHeader);

    FirmwareMerger merger(key);
    std::array<Bytes, FirmwareMerger::kSlots> images;
    std::size_t chosen = 0;
    for (std::size_t slot = 0; slot < FirmwareMerger::kSlots; ++slot) {
        if (!(mode & (1u << slot))) continue;
        std::size_t length = static_cast<std::size_t>(data[1 + 2 * slot]) << 8 | data[2 + 2 * slot];
        if (mode & 0x40) length *= 4;
        Bytes image(fill.empty() ? 0 : length);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = fill[i % fill.size()];
        const bool badName = slot > 0 && (mode & 0x10);
        const std::string path = "/d" + std::to_string(slot) + (badName ? "/img.BIN" : "/img.bin");
        const auto result = merger.chooseImage(slot, path, image);
        if (badName) {
            CHECK(result.choice == FirmwareMerger::Choice::Ignored);
        } else if (image.size() > FirmwareMerger::kSlotCapacity) {
            CHECK(result.choice == FirmwareMerger::Choice::Refused);
        } else {
            CHECK(result.choice == FirmwareMerger::Choice::Stored);
            images[slot] = image;
            ++chosen;
        }
    }

    const auto result = merger.merge();
    CHECK(result.lines.size() == chosen + (result.refused ? 1 : 0));
    if (chosen == 0) {
        CHECK(!result.writes());
        return 0;
    }
    CHECK(merger.outputPath().ends_with(".fw"));
    const bool withMain = !images[0].empty();
    const Bytes plain = FirmwareMerger::mergedImage(images);
    if (result.refused) {
        // Something the upgrade could not carry: too long, past one part, or split differently.
        const FirmwareImage merged(plain);
        bool obstacle = plain.size() > FirmwareMerger::kMergeCapacity ||
                        (withMain && plain.size() - kMarkerSize >= kPartDataLimit) ||
                        (!withMain && !images[3].empty());
        for (std::size_t slot = 1; slot < 3 && !withMain; ++slot)
            obstacle = obstacle || FirmwareImage(images[slot]).findBoundary(0) < images[slot].size();
        CHECK(obstacle);
        return 0;
    }
    CHECK(result.writes());
    CHECK(result.file.size() == plain.size());
    const FirmwareLoad load = loadFirmware(result.file, key);
    CHECK(load.image);
    if (plain.empty()) {
        CHECK(load.check.verdict == Verdict::NoPart);
        return 0;
    }
    CHECK(load.check.verdict == Verdict::Ready);
    const auto& parts = load.check.parts;
    if (withMain) {
        CHECK(parts.size() == 1);
        CHECK(partData(*load.image, parts[0]) == Bytes(plain.begin() + kMarkerSize, plain.end()));
        CHECK(Bytes(plain.begin() + kMarkerSize, plain.begin() + kMarkerSize + images[0].size()) ==
              images[0]);
        return 0;
    }
    std::size_t next = 0;
    for (std::size_t slot = 1; slot < 3; ++slot) {
        if (images[slot].empty()) continue;
        CHECK(next < parts.size());
        CHECK(parts[next].part == static_cast<int>(slot) + 1);
        CHECK(partData(*load.image, parts[next]) == images[slot]);
        ++next;
    }
    CHECK(next == parts.size());
    return 0;
}
