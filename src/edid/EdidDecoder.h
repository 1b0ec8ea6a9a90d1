#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/Bytes.h"

namespace tessaroute::edid {

struct EdidTiming {
    int width = 0;
    int height = 0;  // of the frame, both fields of an interlaced timing together
    bool interlaced = false;
    double refreshHz = 0;  // field rate for an interlaced timing

    // "3840x2160 60 Hz", "1920x1080i 60 Hz".
    std::string text() const;
    bool operator==(const EdidTiming&) const = default;
};

// One short audio descriptor of a CTA-861 audio data block.
struct EdidAudioFormat {
    int code = 0;  // audio format code 1..15 (1 LPCM, 2 AC-3, ...)
    int channels = 0;

    std::string name() const;  // "LPCM", "AC-3", "DTS-HD" ...
    bool operator==(const EdidAudioFormat&) const = default;
};

// Where the decoder found something beyond the base block.
enum class EdidExtension { Cta861, DisplayId, Other };

// What an EDID describes, as far as the page shows it.
struct EdidInfo {
    bool decoded = false;      // at least one 128-byte block with the EDID header
    std::string manufacturer;  // three letters, "GSM"
    std::uint16_t productCode = 0;
    std::uint32_t serialNumber = 0;  // 0: none given
    std::string serialText;          // the serial-number descriptor, if any
    int week = 0;                    // 0: not given
    int year = 0;
    bool modelYear = false;  // the year is a model year, not the year of manufacture
    int versionMajor = 0;
    int versionMinor = 0;
    std::string displayName;
    std::optional<EdidTiming> preferredTiming;
    std::vector<EdidAudioFormat> audio;  // in the order of the data blocks
    std::vector<EdidExtension> extensions;

    // One line: "LG TV; GSM0001; 1360x768 60 Hz; AC-3 6ch, LPCM 2ch".
    std::string summary() const;
    // Several lines, every field named, for a tooltip.
    std::string longForm() const;
    // "GSM0001".
    std::string productId() const;
    std::string audioText() const;
};

// Reads any bytes; blocks past the last whole 128-byte block are ignored.
EdidInfo decodeEdid(ByteView bytes);

}  // namespace tessaroute::edid
