/*
 * Turns the raw bytes of an EDID into an EdidInfo and renders that as text. decodeEdid() checks
 * the header, reads the base block, then hands each following 128-byte block to the CTA-861 or
 * DisplayID reader by its first byte. The readers share one EdidInfo: the audio list grows from
 * block to block, while preferredTiming is set once and then kept, so the base block must be read
 * before the extensions. The descriptor helpers expect views already cut to full size; the block
 * readers check lengths before cutting them.
 */
#include "edid/EdidDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "edid/EdidImage.h"

namespace tessaroute::edid {

namespace {

constexpr std::array<std::uint8_t, 8> kHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kDescriptorStart = 54;
constexpr std::size_t kDescriptorSize = 18;
constexpr int kDescriptorCount = 4;
constexpr std::uint8_t kNameTag = 0xFC;
constexpr std::uint8_t kSerialTextTag = 0xFF;

constexpr std::uint8_t kCtaTag = 0x02;
constexpr std::uint8_t kDisplayIdTag = 0x70;
constexpr std::uint8_t kCtaAudioBlock = 1;
constexpr std::size_t kShortAudioDescriptorSize = 3;

constexpr std::uint8_t kDisplayIdTypeITiming = 0x03;    // DisplayID 1.x, 10 kHz clock units
constexpr std::uint8_t kDisplayIdTypeVIITiming = 0x22;  // DisplayID 2.x, 1 kHz clock units
constexpr std::uint8_t kDisplayIdCtaBlock = 0x81;
constexpr std::size_t kDisplayIdTimingSize = 20;

// Low byte first; `at + 1` must lie inside the view.
unsigned le16(ByteView b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// A detailed timing descriptor (18 bytes); none when its pixel clock is 0 (a display descriptor).
std::optional<EdidTiming> detailedTiming(ByteView d) {
    const unsigned clock10kHz = le16(d, 0);
    if (clock10kHz == 0) return std::nullopt;
    // Byte 4 holds bits 8..11 of both widths, active in the upper nibble and blank in the lower:
    // 0x80 in byte 2 with 0x70 in byte 4 gives 0x780, 1920 pixels. Byte 7 does the same for the
    // lines.
    const int hActive = d[2] | ((d[4] & 0xF0) << 4);
    const int hBlank = d[3] | ((d[4] & 0x0F) << 8);
    const int vActive = d[5] | ((d[7] & 0xF0) << 4);
    const int vBlank = d[6] | ((d[7] & 0x0F) << 8);
    EdidTiming t;
    t.width = hActive;
    t.interlaced = (d[17] & 0x80) != 0;
    // The stored lines are those of one field, so 540 become a 1080-line frame.
    t.height = t.interlaced ? 2 * vActive : vActive;
    // An interlaced field has half a line more than its stored active and blank lines.
    const double vTotal = vActive + vBlank + (t.interlaced ? 0.5 : 0.0);
    const double total = static_cast<double>(hActive + hBlank) * vTotal;
    // For 1080i, a clock of 7425 with 2200 pixels a line and 562.5 lines gives 74250000 / 1237500
    // = 60 fields a second. Zero totals report 0 Hz instead of dividing by zero.
    t.refreshHz = total > 0 ? clock10kHz * 10000.0 / total : 0;
    return t;
}

std::string descriptorText(ByteView d) {
    std::string text;
    // The text starts at byte 5 and ends at a line feed, or at the descriptor's end when it fills
    // all 13 bytes.
    for (std::size_t i = 5; i < kDescriptorSize && d[i] != 0x0A; ++i)
        text.push_back(d[i] >= 0x20 && d[i] < 0x7F ? static_cast<char>(d[i]) : '?');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A sequence of CTA-861 data blocks (header byte: tag in bits 7..5, length in bits 4..0).
void readCtaDataBlocks(ByteView blocks, EdidInfo& info) {
    std::size_t at = 0;
    while (at < blocks.size()) {
        const std::size_t length = blocks[at] & 0x1F;
        const int tag = blocks[at] >> 5;
        // A block that claims more bytes than remain ends the walk, as no later header can be
        // located; formats gathered before it stay.
        if (at + 1 + length > blocks.size()) return;
        if (tag == kCtaAudioBlock) {
            const ByteView sads = blocks.subspan(at + 1, length);
            // Leftover bytes short of a full descriptor are skipped. A first byte of 0x15 yields
            // code 2 and 5 + 1 channels: AC-3 6ch.
            for (std::size_t s = 0; s + kShortAudioDescriptorSize <= sads.size();
                 s += kShortAudioDescriptorSize)
                info.audio.push_back({(sads[s] >> 3) & 0x0F, (sads[s] & 0x07) + 1});
        }
        // Counting the header byte moves the walk on even when the length is 0.
        at += 1 + length;
    }
}

void readCtaExtension(ByteView block, EdidInfo& info) {
    // Byte 2 is the offset of the first detailed timing; the data blocks fill the space from byte
    // 4 up to it.
    const std::size_t dtdStart = block[2];
    // 0 and 4 both mean "no data blocks"; past the checksum byte the offset is nonsense.
    if (dtdStart > 4 && dtdStart < kEdidBlockSize) readCtaDataBlocks(block.subspan(4, dtdStart - 4), info);
    if (!info.preferredTiming && dtdStart >= 4) {
        // The strict comparison keeps descriptors off the checksum in byte 127: the last possible
        // start is 109, which ends at byte 126.
        for (std::size_t at = dtdStart; at + kDescriptorSize < kEdidBlockSize; at += kDescriptorSize)
            if (auto t = detailedTiming(block.subspan(at, kDescriptorSize))) {
                info.preferredTiming = t;
                break;
            }
    }
}

std::optional<EdidTiming> displayIdTiming(ByteView d, double clockUnitHz) {
    // Clock and sizes are stored one below their value, so 3839 means 3840 pixels. Each factor of
    // the total is thus at least 2 and the division never meets zero.
    const double clock = ((d[0] | (d[1] << 8) | (d[2] << 16)) + 1) * clockUnitHz;
    EdidTiming t;
    t.interlaced = (d[3] & 0x10) != 0;
    t.width = static_cast<int>(le16(d, 4)) + 1;
    const int hBlank = static_cast<int>(le16(d, 6)) + 1;
    t.height = static_cast<int>(le16(d, 12)) + 1;
    const int vBlank = static_cast<int>(le16(d, 14)) + 1;
    const double total = static_cast<double>(t.width + hBlank) * (t.height + vBlank);
    t.refreshHz = clock / total;
    return t;
}

void readDisplayIdExtension(ByteView block, EdidInfo& info) {
    // Bytes 1..4: version, payload length, product type, extension count; data blocks follow.
    const std::size_t end = std::min<std::size_t>(5 + block[2], kEdidBlockSize - 1);
    std::optional<EdidTiming> first;
    std::optional<EdidTiming> preferred;
    std::size_t at = 5;
    while (at + 3 <= end) {
        const std::uint8_t tag = block[at];
        const std::size_t length = block[at + 2];
        // Leaves the loop rather than the function, so that timings found so far still reach the
        // choice at the end.
        if (at + 3 + length > end) break;
        const ByteView payload = block.subspan(at + 3, length);
        if (tag == kDisplayIdTypeITiming || tag == kDisplayIdTypeVIITiming) {
            const double unit = tag == kDisplayIdTypeITiming ? 10000.0 : 1000.0;
            for (std::size_t d = 0; d + kDisplayIdTimingSize <= payload.size(); d += kDisplayIdTimingSize) {
                const ByteView descriptor = payload.subspan(d, kDisplayIdTimingSize);
                auto t = displayIdTiming(descriptor, unit);
                if (!first) first = t;
                if (!preferred && (descriptor[3] & 0x80)) preferred = t;
            }
        } else if (tag == kDisplayIdCtaBlock) {
            // The payload is the same kind of sequence as in a CTA-861 extension, so its audio
            // joins the same list.
            readCtaDataBlocks(payload, info);
        }
        at += 3 + length;
    }
    // A timing flagged in bit 7 of its byte 3 beats unflagged ones listed before it; without a
    // flag the first one serves. Neither replaces a timing from an earlier block.
    if (!info.preferredTiming) info.preferredTiming = preferred ? preferred : first;
}

void readBaseBlock(ByteView b, EdidInfo& info) {
    // High byte first, unlike the other numbers here. 0x1E 0x6D splits into the five-bit values 7,
    // 19 and 13, which spell GSM.
    const unsigned id = (b[8] << 8) | b[9];
    for (int shift : {10, 5, 0}) {
        const unsigned letter = (id >> shift) & 0x1F;
        info.manufacturer.push_back(letter >= 1 && letter <= 26 ? static_cast<char>('A' + letter - 1) : '?');
    }
    info.productCode = static_cast<std::uint16_t>(le16(b, 10));
    info.serialNumber = le16(b, 12) | (static_cast<std::uint32_t>(le16(b, 14)) << 16);
    // 0xFF in the week byte is a marker, not a week: it makes byte 17 a model year, and the week
    // is reported as not given.
    info.modelYear = b[16] == 0xFF;
    info.week = info.modelYear ? 0 : b[16];
    info.year = 1990 + b[17];
    info.versionMajor = b[18];
    info.versionMinor = b[19];
    for (int i = 0; i < kDescriptorCount; ++i) {
        const ByteView d = b.subspan(kDescriptorStart + i * kDescriptorSize, kDescriptorSize);
        // Only a descriptor without a pixel clock has a tag in byte 3. The empty() tests keep the
        // first text found, yet let a later descriptor fill in for a blank one.
        if (auto t = detailedTiming(d)) {
            if (!info.preferredTiming) info.preferredTiming = t;
        } else if (d[3] == kNameTag && info.displayName.empty()) {
            info.displayName = descriptorText(d);
        } else if (d[3] == kSerialTextTag && info.serialText.empty()) {
            info.serialText = descriptorText(d);
        }
    }
}

struct FormatName {
    int code;
    const char* name;
};
constexpr FormatName kFormatNames[] = {
    {1, "LPCM"},    {2, "AC-3"},       {3, "MPEG-1"}, {4, "MP3"},           {5, "MPEG-2"},
    {6, "AAC LC"},  {7, "DTS"},        {8, "ATRAC"},  {9, "One Bit Audio"}, {10, "Enhanced AC-3"},
    {11, "DTS-HD"}, {12, "MAT (MLP)"}, {13, "DST"},   {14, "WMA Pro"},
};

std::string extensionName(EdidExtension e) {
    switch (e) {
        case EdidExtension::Cta861:
            return "CTA-861";
        case EdidExtension::DisplayId:
            return "DisplayID";
        case EdidExtension::Other:
            break;
    }
    return "other";
}

}  // namespace

std::string EdidTiming::text() const {
    // Rounds to whole hertz, so 59.94 and 60 read alike.
    return std::to_string(width) + "x" + std::to_string(height) + (interlaced ? "i" : "") + " " +
           std::to_string(static_cast<long>(std::lround(refreshHz))) + " Hz";
}

std::string EdidAudioFormat::name() const {
    for (const auto& f : kFormatNames)
        if (f.code == code) return f.name;
    return code == 15 ? "extended audio format" : "audio format " + std::to_string(code);
}

std::string EdidInfo::productId() const {
    // A 16-bit code needs at most four hex digits, so the buffer has room for them and the
    // terminator.
    char code[8];
    std::snprintf(code, sizeof code, "%04X", productCode);
    return manufacturer + code;
}

std::string EdidInfo::audioText() const {
    std::string text;
    for (const auto& a : audio) {
        if (!text.empty()) text += ", ";
        text += a.name() + " " + std::to_string(a.channels) + "ch";
    }
    return text;
}

std::string EdidInfo::summary() const {
    if (!decoded) return "not an EDID";
    std::string line = displayName.empty() ? productId() : displayName + "; " + productId();
    if (preferredTiming) line += "; " + preferredTiming->text();
    if (!audio.empty()) line += "; " + audioText();
    return line;
}

std::string EdidInfo::longForm() const {
    if (!decoded) return "not an EDID";
    std::string text = "Manufacturer: " + manufacturer + ", product code " + std::to_string(productCode) +
                       " (" + productId() + ")\n";
    if (serialNumber != 0) text += "Serial number: " + std::to_string(serialNumber) + "\n";
    if (!serialText.empty()) text += "Serial number text: " + serialText + "\n";
    if (modelYear)
        text += "Model year: " + std::to_string(year) + "\n";
    else if (week == 0)
        text += "Made in " + std::to_string(year) + "\n";
    else
        text += "Made in week " + std::to_string(week) + " of " + std::to_string(year) + "\n";
    text += "EDID version: " + std::to_string(versionMajor) + "." + std::to_string(versionMinor) + "\n";
    text += "Extension blocks: ";
    if (extensions.empty()) text += "none";
    for (std::size_t i = 0; i < extensions.size(); ++i)
        text += (i ? ", " : "") + extensionName(extensions[i]);
    text += "\n";
    text += "Display name: " + (displayName.empty() ? std::string("none") : displayName) + "\n";
    text += "Preferred timing: " + (preferredTiming ? preferredTiming->text() : std::string("none")) + "\n";
    // The last line carries no line break, unlike those before it.
    text += "Audio: " + (audio.empty() ? std::string("none") : audioText());
    return text;
}

EdidInfo decodeEdid(ByteView bytes) {
    EdidInfo info;
    // The size test must come first: the comparison reads eight bytes without checking the view's
    // length.
    if (bytes.size() < kEdidBlockSize || !std::equal(kHeader.begin(), kHeader.end(), bytes.begin()))
        return info;
    info.decoded = true;
    readBaseBlock(bytes.first(kEdidBlockSize), info);
    // Blocks are counted by the length of the view, not by the extension count in byte 126, so a
    // caller cuts the view to the blocks it wants decoded.
    for (std::size_t at = kEdidBlockSize; at + kEdidBlockSize <= bytes.size(); at += kEdidBlockSize) {
        const ByteView block = bytes.subspan(at, kEdidBlockSize);
        if (block[0] == kCtaTag) {
            info.extensions.push_back(EdidExtension::Cta861);
            readCtaExtension(block, info);
        } else if (block[0] == kDisplayIdTag) {
            info.extensions.push_back(EdidExtension::DisplayId);
            readDisplayIdExtension(block, info);
        } else {
            info.extensions.push_back(EdidExtension::Other);
        }
    }
    return info;
}

}  // namespace tessaroute::edid
