#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/Bytes.h"
#include "link/CommandFrame.h"
#include "sim/EdidModel.h"
#include "sim/FirmwareModel.h"

namespace tessaroute::sim {

// Which commands a fault applies to: "GROUP:CMD" (hex, e.g. "02:03"), "GROUP:CMD:PARAM" for one
// first parameter (e.g. "01:04:05", input 5), or "*" for every command.
struct FaultKey {
    int group = -1;  // -1: any
    int command = -1;
    int param = -1;

    static std::optional<FaultKey> parse(const std::string& text);
    bool matches(const CommandFrame& frame) const;
    std::string text() const;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 takes the defaulted <=>'s 0 for a pointer
    auto operator<=>(const FaultKey&) const = default;
};

struct Faults {
    bool silent = false;         // no reply at all
    bool dropFirst = false;      // the first reply is lost, later ones go out
    bool corrupt = false;        // the 8-bit sum of the reply is wrong
    bool corruptSigned = false;  // 8-bit sum 0, but the signed-byte sum is not
    bool standby = false;        // answered with the standby notice
    bool close = false;          // the connection is closed instead of answering
    bool corruptFirst = false;   // the first reply has a wrong 8-bit sum, later ones are sound
    bool hold = false;           // replies wait until the server is told to release them
    int delayMs = 0;
    // Chances (0 to 1) that a reply is lost or has a wrong 8-bit sum, drawn from the device's
    // seeded generator, so a run repeats exactly.
    double lossChance = 0;
    double corruptChance = 0;
};

// What the device does with one received frame.
struct Response {
    std::vector<Bytes> replies;
    int delayMs = 0;
    bool closeConnection = false;
    std::size_t rawFollows = 0;            // the link's next bytes are one raw piece of this size
    std::optional<std::int64_t> wakeAtMs;  // poll() then, and send what it gives on this link
    bool held = false;                     // the replies wait for SimServer::releaseHeld()
};

// The matrix itself: its settings and routes, and how it answers a command frame.
class MatrixDevice {
  public:
    static constexpr int kPorts = 8;
    static constexpr std::size_t kDiscoveryAnswerSize = 50;
    static constexpr std::uint8_t kDiscoveryRequest = 0x61;
    static constexpr std::uint32_t kFaultSeed = 16;

    struct State {
        std::uint8_t typeCode = 1;  // 1 HDMI, 2 HDBT, 3 HDMI+HDBT
        std::uint8_t sizeInputs = 8;
        std::uint8_t sizeOutputs = 8;
        std::uint8_t versionMajor = 1;
        std::uint8_t versionMinor = 2;
        std::array<bool, kPorts> inputConnected{true, true, true, true, true, true, true, true};
        std::array<bool, kPorts> outputConnected{true, true, true, true, true, true, true, true};
        std::array<std::uint8_t, kPorts> routes{1, 2, 3, 4, 5, 6, 7, 8};  // input feeding each output
        bool beepOn = true;
        bool irOn = true;
        bool standby = false;  // every command is answered with the standby notice
        std::array<std::uint8_t, 6> mac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
        std::array<std::uint8_t, 4> ip{127, 0, 0, 1};
    };

    State& state() { return state_; }
    const State& state() const { return state_; }

    // Faults of one key, created on first use; several keys may match one frame, and their
    // faults add up (the most specific key's delay wins).
    Faults& faults(const FaultKey& key) { return faults_[key]; }
    // Every fault ends, the firmware model's too.
    void clearFaults();
    // The generator behind the chance faults.
    void seedFaults(std::uint32_t seed) { random_.seed(seed); }

    // A complete 13-byte frame as received, or the raw piece a Response asked for. Frames with a
    // wrong header or checksum are ignored. Time is the caller's; without it, it stands still.
    Response handle(ByteView frame);
    // The raw block that the gatherer took after an EDID data announce.
    Response handleBlock(ByteView block);

    EdidModel& edid() { return edid_; }
    const EdidModel& edid() const { return edid_; }
    Response handle(ByteView frame, std::int64_t nowMs);
    // Replies due by `nowMs` that no request asked for.
    std::vector<Bytes> poll(std::int64_t nowMs);

    FirmwareModel& firmware() { return firmware_; }
    const FirmwareModel& firmware() const { return firmware_; }

    static Bytes standbyNotice();
    // The answer to a discovery datagram, or nothing for any other datagram.
    std::optional<Bytes> discoveryAnswer(ByteView datagram) const;

  private:
    std::optional<CommandFrame> answer(const CommandFrame& request);
    // The keys whose "first reply" faults apply to a frame: the most specific of each.
    struct FirstKeys {
        const FaultKey* drop = nullptr;
        const FaultKey* corrupt = nullptr;
    };
    Faults faultsFor(const CommandFrame& frame, FirstKeys& first) const;
    bool chance(double p);

    State state_;
    EdidModel edid_;
    FirmwareModel firmware_;
    std::int64_t now_ = 0;
    std::map<FaultKey, Faults> faults_;
    std::map<FaultKey, bool> firstDropped_;
    std::map<FaultKey, bool> firstCorrupted_;
    std::mt19937 random_{kFaultSeed};
};

// The 8-bit sum of the reply made wrong.
Bytes corruptChecksum(Bytes frame);
// Unexamined parameter bytes changed so that the 8-bit sum stays 0 but the signed-byte sum does not.
Bytes corruptSignedSum(Bytes frame);

}  // namespace tessaroute::sim
