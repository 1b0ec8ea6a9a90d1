// Arbitrary bytes as an EDID file: the checks and the decoder must never crash or read past the
// end (the address sanitizer watches), and the checks must agree with a plain reading of the rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "edid/EdidDecoder.h"
#include "edid/EdidImage.h"

using namespace tessaroute;
using namespace tessaroute::edid;

#define CHECK(condition) \
    if (!(condition)) std::abort()

namespace {

bool sumsToZero(const std::uint8_t* data, std::size_t size) {
    return std::accumulate(data, data + size, 0u) % 256 == 0;
}

// The rules spelled out once more, without the checker's code.
bool acceptable(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (size != 128 && size != 256) return false;
    if (!std::equal(header, header + 8, data)) return false;
    if (data[126] > 1 || !sumsToZero(data, 128)) return false;
    if (data[126] == 1) return size == 256 && sumsToZero(data + 128, 128);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView file(data, size);
    const EdidFileVerdict verdict = checkEdidFile(file);
    CHECK(verdict.accepted == acceptable(data, size));
    CHECK(verdict.accepted == verdict.reason.empty());
    if (verdict.accepted) CHECK(verdict.length == 128 || verdict.length == 256);

    EdidImage image;
    const EdidImage::Array before = image.bytes();
    const EdidFileVerdict loaded = image.load(file);
    CHECK(loaded.accepted == verdict.accepted);
    if (loaded.accepted) {
        CHECK(std::equal(data, data + size, image.bytes().begin()));
    } else {
        CHECK(image.bytes() == before);
    }
    const EdidDataBlock block = buildEdidDataBlock(image);
    CHECK(block[0] == 0 && std::all_of(block.end() - 33, block.end(), [](std::uint8_t b) { return b == 0; }));

    const EdidInfo info = decodeEdid(file);
    if (verdict.accepted) CHECK(info.decoded);
    if (size < 128) CHECK(!info.decoded);
    CHECK(info.extensions.size() <= (size / 128 > 0 ? size / 128 - 1 : 0));
    CHECK(info.audio.size() <= size / 3);
    for (const auto& a : info.audio) CHECK(a.channels >= 1 && a.channels <= 8 && a.code >= 0 && a.code <= 15);
    CHECK(!info.summary().empty());
    CHECK(!info.longForm().empty());
    return 0;
}
