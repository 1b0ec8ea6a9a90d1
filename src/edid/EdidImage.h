#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Bytes.h"
#include "link/CommandFrame.h"
#include "link/Protocol.h"

namespace tessaroute::edid {

constexpr std::size_t kEdidBlockSize = 128;
constexpr std::size_t kEdidImageSize = 256;
constexpr std::size_t kExtensionCountByte = 126;

// What the checks found in a chosen file.
struct EdidFileVerdict {
    bool accepted = false;
    std::size_t length = 0;  // accepted: the bytes the file describes (128 or 256), for the trace
    bool notice = false;     // refused with the page's "wrong EDID file" notice (a bad count has none)
    std::string reason;      // refused: why, for the operator ("not an EDID: bad header")
};

// The size, header, extension-count and block-checksum checks of an EDID file.
EdidFileVerdict checkEdidFile(ByteView file);
// Why a file of `size` bytes is no EDID file (any size but 128 and 256).
std::string sizeRefusal(std::uint64_t size);

// True when the 8-bit sum of the bytes is 0.
bool blockSumIsZero(ByteView block);

// The 256 bytes that a download sends, kept for the whole run.
class EdidImage {
  public:
    using Array = std::array<std::uint8_t, kEdidImageSize>;

    const Array& bytes() const { return bytes_; }

    // An accepted file is read in from byte 0 (a 128-byte file leaves bytes 128..255 as they were);
    // a refused one leaves the image unchanged.
    EdidFileVerdict load(ByteView file);

  private:
    Array bytes_{};
};

// The raw block sent after the data announce: 00, the image, 33 bytes of 00.
using EdidDataBlock = std::array<std::uint8_t, protocol::kEdidDataBlockSize>;
EdidDataBlock buildEdidDataBlock(const EdidImage& image);
constexpr std::size_t kEdidDataBlockLead = 1;

// `EdidDataAnnounce` for one input or for all.
CommandFrame edidDataAnnounce(bool allInputs);

}  // namespace tessaroute::edid
