/*
 * Turns the raw bytes of one sent or received frame into a few readable words. frameMeaning first
 * recognises the raw blocks by size, then checks size and header, and looks direction, group and
 * command up in a table whose rows each hold a small function that words the frame. Direction is
 * part of the key because a request and its answer can share group and command bytes yet carry
 * different things in the port and value bytes. What matches nothing gives an empty string.
 */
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
// Outputs 1 to 8 get a letter: 2 gives 'A' + 1, so OUTB. 0 and 9 upwards keep the number, as in
// OUT9, so an unexpected byte from the link still shows.
std::string output(std::uint8_t n) {
    if (n >= 1 && n <= 8) return std::string("OUT") + static_cast<char>('A' + n - 1);
    return "OUT" + std::to_string(n);
}
std::string outputLetter(std::uint8_t n) {
    if (n >= 1 && n <= 8) return std::string(1, static_cast<char>('A' + n - 1));
    return std::to_string(n);
}
// Only kOff reads as off; any other byte counts as on.
std::string onOff(std::uint8_t value) {
    return value == kOff ? "off" : "on";
}
// Unlike in onOff, a byte that is neither of the two known values shows as a question mark, not as
// on.
std::string switchRequest(std::uint8_t value) {
    if (value == kEnable) return "on";
    if (value == kDisable) return "off";
    return "?";
}
std::string done(std::uint8_t value) {
    return value == kDone ? "done" : "refused";
}
// deviceTypeName gives a null pointer for a code it has no name for; the number is shown then.
std::string deviceType(std::uint8_t code) {
    if (const char* name = deviceTypeName(code)) return name;
    return "code " + std::to_string(code);
}

using Namer = std::function<std::string(const CommandFrame&, const MatrixNames&)>;

struct Entry {
    TrafficDirection direction;
    std::uint8_t group;
    std::uint8_t command;  // kAny: every command of the group
    Namer name;
};

// Since this value is the wildcard, a row cannot ask for command byte 0xFF alone: it would match
// the whole group.
constexpr std::uint8_t kAny = 0xFF;
constexpr TrafficDirection kSent = TrafficDirection::Sent;
constexpr TrafficDirection kReceived = TrafficDirection::Received;

// Byte i of the frame as a decimal number, not as a character.
std::string p(const CommandFrame& f, std::size_t i) {
    return std::to_string(f[i]);
}
// "Laptop (3)" for a named input, else "input 3"; the same for outputs with their letter.
std::string namedInput(const MatrixNames& names, std::uint8_t n) {
    // The range is checked before the lookup, since n comes straight from the frame: 0 or a number
    // above kPorts falls through to the plain form.
    if (n >= 1 && n <= MatrixNames::kPorts && !names.input(n).empty())
        return names.input(n) + " (" + std::to_string(n) + ")";
    return "input " + std::to_string(n);
}
std::string namedOutput(const MatrixNames& names, std::uint8_t n) {
    if (n >= 1 && n <= MatrixNames::kPorts && !names.output(n).empty())
        return names.output(n) + " (" + outputLetter(n) + ")";
    return "output " + outputLetter(n);
}

// Built once, on the first call, and scanned from the top, so the first matching row wins; a kAny
// row must stand after any specific row of its direction and group.
const std::vector<Entry>& table() {
    static const std::vector<Entry> kTable = {
        {kSent, kStatusGroup, kDeviceTypeQuery, [](auto&, auto&) { return "device type query"; }},
        {kSent, kStatusGroup, kSizeQuery, [](auto&, auto&) { return "size query"; }},
        {kSent, kStatusGroup, kVersionQuery, [](auto&, auto&) { return "firmware version query"; }},
        {kSent, kStatusGroup, kInputConnectionQuery,
         [](auto& f, auto&) { return "status query of " + input(f[kPortByte]); }},
        {kSent, kStatusGroup, kOutputConnectionQuery,
         [](auto& f, auto&) { return "status query of " + output(f[kPortByte]); }},
        {kSent, kStatusGroup, kIrSettingQuery, [](auto&, auto&) { return "IR setting query"; }},
        {kSent, kStatusGroup, kBeepSettingQuery, [](auto&, auto&) { return "beep setting query"; }},
        {kSent, kStatusGroup, kEdidStatusQuery,
         [](auto& f, auto&) { return "EDID status query of " + input(f[kPortByte]); }},
        {kSent, kRouteGroup, kRouteQuery,
         [](auto& f, auto& n) { return "route query of " + namedOutput(n, f[kPortByte]); }},
        {kSent, kRouteGroup, kRouteSet,
         [](auto& f, auto& n) {
             // A route request carries the input in the port byte and the output in the value
             // byte: 3 and 2 give "route input 3 to output B" when neither port is named.
             return "route " + namedInput(n, f[kPortByte]) + " to " + namedOutput(n, f[kValueByte]);
         }},
        {kSent, kEdidGroup, kEdidSetAll, [](auto&, auto&) { return "EDID set, all inputs"; }},
        {kSent, kEdidGroup, kEdidSetOne, [](auto&, auto&) { return "EDID set, one input"; }},
        {kSent, kEdidGroup, kEdidCopyAll, [](auto&, auto&) { return "EDID copy, all inputs"; }},
        {kSent, kEdidGroup, kEdidCopyOne, [](auto&, auto&) { return "EDID copy, one input"; }},
        {kSent, kEdidGroup, kEdidDownloadAll, [](auto&, auto&) { return "EDID download, all inputs"; }},
        {kSent, kEdidGroup, kEdidDownloadOne, [](auto&, auto&) { return "EDID download, one input"; }},
        {kSent, kEdidGroup, kEdidPrepare, [](auto&, auto&) { return "EDID prepare"; }},
        {kSent, kEdidGroup, kEdidDefaultAll, [](auto&, auto&) { return "EDID default, all inputs"; }},
        {kSent, kEdidGroup, kEdidDefaultOne, [](auto&, auto&) { return "EDID default, one input"; }},
        {kSent, kIrGroup, kSwitchSet,
         [](auto& f, auto&) { return "IR control " + switchRequest(f[kPortByte]); }},
        {kSent, kBeepGroup, kSwitchSet, [](auto& f, auto&) { return "beep " + switchRequest(f[kPortByte]); }},
        {kSent, 0x20, kAny, [](auto& f, auto&) { return "firmware upgrade, part byte " + p(f, 3); }},

        {kReceived, kStandby, kStandby, [](auto&, auto&) { return "standby notice"; }},
        {kReceived, kStatusGroup, kDeviceTypeQuery,
         [](auto& f, auto&) { return "device type: " + deviceType(f[kPortByte]); }},
        {kReceived, kStatusGroup, kSizeQuery,
         [](auto& f, auto&) { return "size: " + p(f, kPortByte) + "X" + p(f, kValueByte); }},
        {kReceived, kStatusGroup, kVersionQuery,
         [](auto& f, auto&) { return "firmware version: " + p(f, kPortByte) + "." + p(f, kValueByte); }},
        {kReceived, kStatusGroup, kInputConnectionQuery,
         [](auto& f, auto&) {
             // Any value other than kOff counts as connected.
             return "status of " + input(f[kPortByte]) + ": " +
                    (f[kValueByte] == kOff ? "not connected" : "connected");
         }},
        {kReceived, kStatusGroup, kOutputConnectionQuery,
         [](auto& f, auto&) {
             return "status of " + output(f[kPortByte]) + ": " +
                    (f[kValueByte] == kOff ? "not connected" : "connected");
         }},
        {kReceived, kStatusGroup, kIrSettingQuery,
         [](auto& f, auto&) { return "IR setting: " + onOff(f[kValueByte]); }},
        {kReceived, kStatusGroup, kBeepSettingQuery,
         [](auto& f, auto&) { return "beep setting: " + onOff(f[kValueByte]); }},
        {kReceived, kStatusGroup, kEdidStatusQuery,
         [](auto& f, auto&) {
             return "EDID status of " + input(f[kPortByte]) + ": code " + p(f, kValueByte);
         }},
        {kReceived, kRouteGroup, kRouteQuery,
         [](auto& f, auto& n) {
             // The answer to a query has them the other way round, output first: 3 and 2 here give
             // "route of output C: input 2".
             return "route of " + namedOutput(n, f[kPortByte]) + ": " + namedInput(n, f[kValueByte]);
         }},
        {kReceived, kRouteGroup, kRouteSet,
         [](auto& f, auto& n) { return "route to " + namedOutput(n, f[kValueByte]) + " confirmed"; }},
        {kReceived, kEdidGroup, kAny, [](auto& f, auto&) { return "EDID answer, command " + p(f, 3); }},
        {kReceived, kIrGroup, kSwitchSet,
         [](auto& f, auto&) { return "IR control change " + done(f[kValueByte]); }},
        {kReceived, kBeepGroup, kSwitchSet,
         [](auto& f, auto&) { return "beep change " + done(f[kValueByte]); }},
        {kReceived, 0x20, kAny,
         [](auto& f, auto&) { return "firmware upgrade answer, part byte " + p(f, 3); }},
    };
    return kTable;
}

}  // namespace

std::string frameMeaning(TrafficDirection direction, ByteView bytes, const MatrixNames& names) {
    // The raw blocks carry no envelope, so their size alone tells them, and only in the sent
    // direction. This has to come before the size and header check, which would turn them away.
    if (direction == kSent && bytes.size() == kEdidDataBlockSize) return "EDID data block";
    if (direction == kSent && bytes.size() == kFirmwareDataFrameSize) return "firmware data frame";
    if (bytes.size() != CommandFrame::kSize || !CommandFrame::hasHeader(bytes)) return {};
    CommandFrame::Array array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    const CommandFrame frame(array);
    // A frame with a wrong checksum is still named, with a note added, so the line shows both what
    // it seems to be and that it arrived damaged.
    const std::string suffix = CommandFrame::passesChecksum(bytes) ? "" : " (bad checksum)";
    for (const Entry& e : table()) {
        if (e.direction != direction || e.group != frame.group()) continue;
        if (e.command != kAny && e.command != frame.command()) continue;
        return e.name(frame, names) + suffix;
    }
    return {};
}

}  // namespace tessaroute::console
