/*
 * Decides whether a file may become the EDID image and packs that image for sending.
 * checkEdidFile() runs its tests from size to checksums, each relying on those before it, and the
 * first failure supplies the reason. EdidImage::load() copies only after acceptance;
 * buildEdidDataBlock() then frames the whole image.
 */
#include "edid/EdidImage.h"

#include <algorithm>
#include <numeric>

#include "edid/EdidCommands.h"

namespace tessaroute::edid {

namespace {

constexpr std::array<std::uint8_t, 8> kHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

EdidFileVerdict refuse(std::string reason, bool notice = true) {
    return EdidFileVerdict{false, 0, notice, std::move(reason)};
}

}  // namespace

std::string sizeRefusal(std::uint64_t size) {
    return std::to_string(size) + " bytes: an EDID file has 128 or 256 bytes";
}

bool blockSumIsZero(ByteView block) {
    // The unsigned start value makes the sum run in unsigned; 128 bytes reach 32640 at most, so
    // only the final remainder wraps it.
    return std::accumulate(block.begin(), block.end(), 0u) % 256 == 0;
}

EdidFileVerdict checkEdidFile(ByteView file) {
    const std::size_t size = file.size();
    if (size != kEdidBlockSize && size != kEdidImageSize) return refuse(sizeRefusal(size));
    if (!std::equal(kHeader.begin(), kHeader.end(), file.begin())) return refuse("not an EDID: bad header");
    const std::uint8_t extensions = file[kExtensionCountByte];
    if (extensions > 1)
        return refuse("extension count " + std::to_string(extensions) + ": more than one extension block",
                      false);
    if (!blockSumIsZero(file.first(kEdidBlockSize))) return refuse("checksum of block 0 is wrong");
    if (extensions == 1) {
        // A 128-byte file that announces an extension would otherwise be judged by whatever an
        // earlier file left in the image's second half.
        if (size == kEdidBlockSize) return refuse("128 bytes: the extension block is missing");
        if (!blockSumIsZero(file.subspan(kEdidBlockSize))) return refuse("checksum of block 1 is wrong");
    }
    // The length follows the extension count, not the file size: a 256-byte file with count 0
    // yields 128, and its second half is not summed.
    return EdidFileVerdict{true, kEdidBlockSize * (1u + extensions), false, {}};
}

EdidFileVerdict EdidImage::load(ByteView file) {
    EdidFileVerdict verdict = checkEdidFile(file);
    // The size check has limited the file to 256 bytes, so the copy fits.
    if (verdict.accepted) std::copy(file.begin(), file.end(), bytes_.begin());
    return verdict;
}

EdidDataBlock buildEdidDataBlock(const EdidImage& image) {
    EdidDataBlock block{};
    // The block starts out zeroed, so the lead byte and the tail after the image stay 00.
    std::copy(image.bytes().begin(), image.bytes().end(), block.begin() + kEdidDataBlockLead);
    return block;
}

CommandFrame edidDataAnnounce(bool allInputs) {
    return edidFrame(allInputs ? EdidCommand::DataAnnounceAll : EdidCommand::DataAnnounceOne);
}

}  // namespace tessaroute::edid
