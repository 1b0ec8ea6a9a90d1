#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "link/Bytes.h"
#include "names/MatrixNames.h"

namespace tessaroute::backup {

inline constexpr int kPorts = 8;
// The file's "format" and the one "version" this program writes and reads. A later program that
// changes the meaning of a field raises the version; this one refuses what it cannot read.
inline constexpr const char* kFormatName = "tessaroute-backup";
inline constexpr int kFormatVersion = 1;
// Far more than the largest file this format can describe (two 256-byte EDIDs per input in
// base64 and every text at its longest come to some 20 kB).
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

// The EDID one input presents, as the matrix reports it. The matrix reports a status code only:
// a default EDID reads as the built-in code the matrix gives it, and a downloaded EDID as "User
// define"; its bytes are known only when this program downloaded it there.
struct InputEdid {
    enum class Kind { BuiltIn, Copy, User };
    Kind kind = Kind::BuiltIn;
    int code = 1;      // BuiltIn: the set code 1..15
    int output = 1;    // Copy: the output 1..8 whose display it was copied from
    Bytes downloaded;  // User: what this program downloaded there (128 or 256 bytes), or empty

    static InputEdid builtIn(int code) { return {Kind::BuiltIn, code, 1, {}}; }
    static InputEdid copy(int output) { return {Kind::Copy, 1, output, {}}; }
    static InputEdid user(Bytes downloaded = {}) { return {Kind::User, 1, 1, std::move(downloaded)}; }
    // From the status code the matrix reports (the status code of a built-in is its set code - 1).
    static InputEdid fromStatus(std::uint8_t statusCode);
    // "DVI 1920X1200", "Copy HDMI OUT B", "User define", "downloaded SONY TV".
    std::string text() const;
    bool operator==(const InputEdid&) const = default;
};

// A routing preset as the program keeps it: a name and an input per output (0: empty cell).
struct Preset {
    std::string name;
    std::array<int, kPorts> inputs{};
    bool operator==(const Preset&) const = default;
};

// The network record a search read; applied only when the operator asks for it.
struct NetworkRecord {
    std::string address;  // dotted IPv4
    std::string mask;
    std::string gateway;
    std::string mac;  // 12 hex digits, lower case
    bool operator==(const NetworkRecord&) const = default;
};

// What the program can know of one matrix's set-up.
struct MatrixBackup {
    std::string device;  // as the "General" page read it
    std::string version;
    std::array<int, kPorts> routes{};  // the input (1..8) of outputs A..H
    std::array<InputEdid, kPorts> edids{};
    MatrixNames names;
    std::array<Preset, kPorts> presets{};
    std::optional<NetworkRecord> network;
    bool operator==(const MatrixBackup&) const = default;
};

std::string writeBackup(const MatrixBackup& backup);
// The set-up in the text, or why it is refused, naming the field ("routes[3]: ...").
std::variant<MatrixBackup, std::string> readBackup(const std::string& text);

std::string base64(ByteView bytes);
std::optional<Bytes> fromBase64(const std::string& text);

}  // namespace tessaroute::backup
