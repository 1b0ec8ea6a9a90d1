#include "console/FrameNames.h"

#include <array>
#include <functional>

#include "link/CommandFrame.h"
#include "link/Protocol.h"

namespace tessaroute::console {

namespace {

using namespace protocol;

// The raw blocks a page sends outside the frame envelope.
constexpr std::size_t kFirmwareDataFrameSize = 257;

std::string input(std::uint8_t n) {
    return "IN" + std::to_string(n);
}
std::string output(std::uint8_t n) {
    if (n >= 1 && n <= 8) return std::string("OUT") + static_cast<char>('A' + n - 1);
    return "OUT" + std::to_string(n);
}
std::string outputLetter(std::uint8_t n) {
    if (n >= 1 && n <= 8) return std::string(1, static_cast<char>('A' + n - 1));
    return std::to_string(n);
}
std::string onOff(std::uint8_t value) {
    return value == kOff ? "off" : "on";
}
std::string switchRequest(std::uint8_t value) {
    if (value == kEnable) return "on";
    if (value == kDisable) return "off";
    return "?";
}
std::string done(std::uint8_t value) {
    return value == kDone ? "done" : "refused";
}
std::string deviceType(std::uint8_t code) {
    if (const char* name = deviceTypeName(code)) return name;
    return "code " + std::to_string(code);
}

using Namer = std::function<std::string(const CommandFrame&)>;

struct Entry {
    TrafficDirection direction;
    std::uint8_t group;
    std::uint8_t command;  // kAny: every command of the group
    Namer name;
};

constexpr std::uint8_t kAny = 0xFF;
constexpr TrafficDirection kSent = TrafficDirection::Sent;
constexpr TrafficDirection kReceived = TrafficDirection::Received;

std::string p(const CommandFrame& f, std::size_t i) {
    return std::to_string(f[i]);
}

const std::vector<Entry>& table() {
    static const std::vector<Entry> kTable = {
        {kSent, kStatusGroup, kDeviceTypeQuery, [](auto&) { return "device type query"; }},
        {kSent, kStatusGroup, kSizeQuery, [](auto&) { return "size query"; }},
        {kSent, kStatusGroup, kVersionQuery, [](auto&) { return "firmware version query"; }},
        {kSent, kStatusGroup, kInputConnectionQuery,
         [](auto& f) { return "status query of " + input(f[kPortByte]); }},
        {kSent, kStatusGroup, kOutputConnectionQuery,
         [](auto& f) { return "status query of " + output(f[kPortByte]); }},
        {kSent, kStatusGroup, kIrSettingQuery, [](auto&) { return "IR setting query"; }},
        {kSent, kStatusGroup, kBeepSettingQuery, [](auto&) { return "beep setting query"; }},
        {kSent, kStatusGroup, kEdidStatusQuery,
         [](auto& f) { return "EDID status query of " + input(f[kPortByte]); }},
        {kSent, kRouteGroup, kRouteQuery,
         [](auto& f) { return "route query of output " + outputLetter(f[kPortByte]); }},
        {kSent, kRouteGroup, kRouteSet,
         [](auto& f) {
             return "route input " + p(f, kPortByte) + " to output " + outputLetter(f[kValueByte]);
         }},
        {kSent, kEdidGroup, kEdidSetAll, [](auto&) { return "EDID set, all inputs"; }},
        {kSent, kEdidGroup, kEdidSetOne, [](auto&) { return "EDID set, one input"; }},
        {kSent, kEdidGroup, kEdidCopyAll, [](auto&) { return "EDID copy, all inputs"; }},
        {kSent, kEdidGroup, kEdidCopyOne, [](auto&) { return "EDID copy, one input"; }},
        {kSent, kEdidGroup, kEdidDownloadAll, [](auto&) { return "EDID download, all inputs"; }},
        {kSent, kEdidGroup, kEdidDownloadOne, [](auto&) { return "EDID download, one input"; }},
        {kSent, kEdidGroup, kEdidPrepare, [](auto&) { return "EDID prepare"; }},
        {kSent, kEdidGroup, kEdidDefaultAll, [](auto&) { return "EDID default, all inputs"; }},
        {kSent, kEdidGroup, kEdidDefaultOne, [](auto&) { return "EDID default, one input"; }},
        {kSent, kIrGroup, kSwitchSet, [](auto& f) { return "IR control " + switchRequest(f[kPortByte]); }},
        {kSent, kBeepGroup, kSwitchSet, [](auto& f) { return "beep " + switchRequest(f[kPortByte]); }},
        {kSent, 0x20, kAny, [](auto& f) { return "firmware upgrade, part byte " + p(f, 3); }},

        {kReceived, kStandby, kStandby, [](auto&) { return "standby notice"; }},
        {kReceived, kStatusGroup, kDeviceTypeQuery,
         [](auto& f) { return "device type: " + deviceType(f[kPortByte]); }},
        {kReceived, kStatusGroup, kSizeQuery,
         [](auto& f) { return "size: " + p(f, kPortByte) + "X" + p(f, kValueByte); }},
        {kReceived, kStatusGroup, kVersionQuery,
         [](auto& f) { return "firmware version: " + p(f, kPortByte) + "." + p(f, kValueByte); }},
        {kReceived, kStatusGroup, kInputConnectionQuery,
         [](auto& f) {
             return "status of " + input(f[kPortByte]) + ": " +
                    (f[kValueByte] == kOff ? "not connected" : "connected");
         }},
        {kReceived, kStatusGroup, kOutputConnectionQuery,
         [](auto& f) {
             return "status of " + output(f[kPortByte]) + ": " +
                    (f[kValueByte] == kOff ? "not connected" : "connected");
         }},
        {kReceived, kStatusGroup, kIrSettingQuery,
         [](auto& f) { return "IR setting: " + onOff(f[kValueByte]); }},
        {kReceived, kStatusGroup, kBeepSettingQuery,
         [](auto& f) { return "beep setting: " + onOff(f[kValueByte]); }},
        {kReceived, kStatusGroup, kEdidStatusQuery,
         [](auto& f) { return "EDID status of " + input(f[kPortByte]) + ": code " + p(f, kValueByte); }},
        {kReceived, kRouteGroup, kRouteQuery,
         [](auto& f) {
             return "route of output " + outputLetter(f[kPortByte]) + ": input " + p(f, kValueByte);
         }},
        {kReceived, kRouteGroup, kRouteSet,
         [](auto& f) { return "route to output " + outputLetter(f[kValueByte]) + " confirmed"; }},
        {kReceived, kEdidGroup, kAny, [](auto& f) { return "EDID answer, command " + p(f, 3); }},
        {kReceived, kIrGroup, kSwitchSet, [](auto& f) { return "IR control change " + done(f[kValueByte]); }},
        {kReceived, kBeepGroup, kSwitchSet, [](auto& f) { return "beep change " + done(f[kValueByte]); }},
        {kReceived, 0x20, kAny, [](auto& f) { return "firmware upgrade answer, part byte " + p(f, 3); }},
    };
    return kTable;
}

}  // namespace

std::string frameMeaning(TrafficDirection direction, ByteView bytes) {
    if (direction == kSent && bytes.size() == kEdidDataBlockSize) return "EDID data block";
    if (direction == kSent && bytes.size() == kFirmwareDataFrameSize) return "firmware data frame";
    if (bytes.size() != CommandFrame::kSize || !CommandFrame::hasHeader(bytes)) return {};
    CommandFrame::Array array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    const CommandFrame frame(array);
    const std::string suffix = CommandFrame::passesChecksum(bytes) ? "" : " (bad checksum)";
    for (const Entry& e : table()) {
        if (e.direction != direction || e.group != frame.group()) continue;
        if (e.command != kAny && e.command != frame.command()) continue;
        return e.name(frame) + suffix;
    }
    return {};
}

}  // namespace tessaroute::console
