#pragma once

#include <cstddef>
#include <cstdint>

// The matrix's command codes (frame bytes 2 and 3) and the reply fields the program reads; the
// pages and the simulated matrix share them.
namespace tessaroute::protocol {

constexpr std::uint8_t kStatusGroup = 0x01;
constexpr std::uint8_t kDeviceTypeQuery = 0x01;
constexpr std::uint8_t kSizeQuery = 0x02;
constexpr std::uint8_t kVersionQuery = 0x03;
constexpr std::uint8_t kInputConnectionQuery = 0x04;
constexpr std::uint8_t kOutputConnectionQuery = 0x05;
constexpr std::uint8_t kIrSettingQuery = 0x0A;
constexpr std::uint8_t kBeepSettingQuery = 0x0B;
constexpr std::uint8_t kEdidStatusQuery = 0x0C;

// The name of a device type code (byte 4 of the device type reply); nullptr for other codes.
constexpr const char* deviceTypeName(std::uint8_t code) {
    switch (code) {
        case 1:
            return "HDMI MATRIX";
        case 2:
            return "HDBT MATRIX";
        case 3:
            return "HDMI+HDBT etc MATRIX";
        default:
            return nullptr;
    }
}

constexpr std::uint8_t kRouteGroup = 0x02;
constexpr std::uint8_t kRouteQuery = 0x01;
constexpr std::uint8_t kRouteSet = 0x03;

constexpr std::uint8_t kEdidGroup = 0x03;
constexpr std::uint8_t kEdidSetAll = 0x01;
constexpr std::uint8_t kEdidSetOne = 0x02;
constexpr std::uint8_t kEdidCopyAll = 0x03;
constexpr std::uint8_t kEdidCopyOne = 0x04;
constexpr std::uint8_t kEdidDownloadAll = 0x06;
constexpr std::uint8_t kEdidDownloadOne = 0x07;
constexpr std::uint8_t kEdidPrepare = 0x08;
constexpr std::uint8_t kEdidDefaultAll = 0x09;
constexpr std::uint8_t kEdidDefaultOne = 0x0A;
// Marker bytes of the EDID commands and answers.
constexpr std::uint8_t kEdidMarker = 0xF0;       // byte 4 of the prepare, byte 5 of set and download
constexpr std::uint8_t kEdidAllInputs = 0xFE;    // byte 4 of the default-all and download-all
constexpr std::uint8_t kEdidDataFollows = 0x56;  // byte 4 of the data announce
constexpr std::uint8_t kEdidReady = 0xAA;        // byte 4 of the ready answer
constexpr std::size_t kEdidPhaseByte = 7;        // 00: download command and ready, 01: data and result
constexpr std::uint8_t kEdidDataPhase = 0x01;
constexpr std::size_t kEdidDataBlockSize = 290;  // the raw block after the data announce

constexpr std::uint8_t kIrGroup = 0x05;
constexpr std::uint8_t kBeepGroup = 0x06;
constexpr std::uint8_t kSwitchSet = 0x01;
constexpr std::uint8_t kEnable = 0x0F;
constexpr std::uint8_t kDisable = 0xF0;

// Firmware upgrade. Byte 3 names the part (01 also carries the preparation commands), byte 4 the
// step; replies answer in byte 4 and mark a block or a written part in bytes 6 to 8.
constexpr std::uint8_t kFirmwareGroup = 0x20;
constexpr std::uint8_t kPart1 = 0x01;
constexpr std::uint8_t kPart2 = 0x02;
constexpr std::uint8_t kPart3 = 0x03;
constexpr std::uint8_t kPart4 = 0x04;
constexpr std::uint8_t kStartPart = 0x01;
constexpr std::uint8_t kStartPart3 = 0x03;  // part 3 is announced as part byte 02, selector 03
constexpr std::uint8_t kFirstPreparation = 0x80;
constexpr std::uint8_t kSecondPreparation = 0x10;
constexpr std::uint8_t kOrdinaryBlock = 0xAA;
constexpr std::uint8_t kFinalBlock = 0x56;
constexpr std::uint8_t kFinalBlockMark = 0xFE;  // byte 6 of a final block header
constexpr std::uint8_t kPartAccepted = 0xAA;
constexpr std::uint8_t kPartRefused = 0x44;
constexpr std::uint8_t kPart3Accepted = 0xFE;
constexpr std::uint8_t kStepAnswered = 0x00;
constexpr std::uint8_t kPartWrittenMark = 0xFE;  // byte 6 of the part written reply
constexpr std::size_t kBlockNumberByte = 10;

// Bytes 2 and 3 of the standby notice.
constexpr std::uint8_t kStandby = 0x88;

constexpr std::size_t kPortByte = 4;
constexpr std::size_t kValueByte = 6;
// The size and version answers carry their two numbers in the port and value bytes.
constexpr std::size_t kFirstNumberByte = kPortByte;
constexpr std::size_t kSecondNumberByte = kValueByte;
// A route confirmation names its output in the value byte; a route read names the output in the
// port byte and the input routed there in the value byte.
constexpr std::size_t kConfirmedOutputByte = kValueByte;
constexpr std::size_t kReadOutputByte = kPortByte;
constexpr std::size_t kReadInputByte = kValueByte;
constexpr std::uint8_t kOff = 0xFF;   // value byte: not connected, or off
constexpr std::uint8_t kDone = 0x00;  // value byte of a set confirmation: the change was made

}  // namespace tessaroute::protocol
