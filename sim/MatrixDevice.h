#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "link/Bytes.h"
#include "link/CommandFrame.h"
#include "sim/EdidModel.h"
#include "sim/Faults.h"
#include "sim/FirmwareModel.h"

namespace tessaroute::sim {

// What the device does with one received frame.
struct Response {
    std::vector<Bytes> replies;
    int delayMs = 0;
    bool closeConnection = false;
    std::size_t rawFollows = 0;            // the link's next bytes are one raw piece of this size
    std::optional<std::int64_t> wakeAtMs;  // poll() then, and send what it gives on this link
    bool held = false;                     // the replies wait for SimServer::releaseHeld()
};

// The simulated matrix: a model of the device (its settings, routes, EDID and upgrade side, and how
// it answers a frame), with its fault table applied around that model.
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

    // Every fault the device applies; the network configuration and the links read theirs here too.
    FaultTable& faults() { return faults_; }
    const FaultTable& faults() const { return faults_; }
    // The faults of one command key, created on first use.
    CommandFaults& faults(const FaultKey& key) { return faults_.commands[key]; }
    // Every fault ends.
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
    // Whether the link is to close once the replies just given have gone out (close-at-reboot).
    bool takeLinkClose() { return std::exchange(linkClosePending_, false); }

    static Bytes standbyNotice();
    // The answer to a discovery datagram, or nothing for any other datagram.
    std::optional<Bytes> discoveryAnswer(ByteView datagram) const;

  private:
    // The matrix itself: what it answers to a command frame it took, and what that does to it.
    Response model(const CommandFrame& request, ByteView bytes);
    std::optional<CommandFrame> answer(const CommandFrame& request);

    // The command faults around the model. The keys whose "first reply" faults apply to a frame:
    // the most specific of each.
    struct FirstKeys {
        const FaultKey* drop = nullptr;
        const FaultKey* badChecksum = nullptr;
    };
    CommandFaults faultsFor(const CommandFrame& frame, FirstKeys& first) const;
    void applyToReplies(const CommandFaults& f, const FirstKeys& first, Response& response);
    bool chance(double p);

    // The upgrade faults around the firmware model: what the model is given, and what comes of it.
    std::optional<Bytes> refusedStart(const CommandFrame& request) const;
    CommandFrame upgradeInput(const CommandFrame& request) const;
    void afterUpgradeCommand(const CommandFrame& request, Response& response);
    Response upgradeData(ByteView frame);
    void afterPartWritten(std::size_t writtenBefore);

    State state_;
    FaultTable faults_;
    EdidModel edid_;
    FirmwareModel firmware_;
    std::int64_t now_ = 0;
    std::map<FaultKey, bool> firstDropped_;
    std::map<FaultKey, bool> firstCorrupted_;
    std::mt19937 random_{kFaultSeed};
    // Upgrade fault state, kept like the matrix's own when the faults are cleared.
    bool gone_ = false;
    bool ackLost_ = false;
    bool ackCorrupted_ = false;
    bool standbySent_ = false;
    bool dataAfterStandby_ = false;  // the data frame due is swallowed without an answer
    bool linkClosePending_ = false;
};

}  // namespace tessaroute::sim
