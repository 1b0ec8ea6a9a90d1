#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "link/Bytes.h"
#include "link/CommandFrame.h"

namespace tessaroute::sim {

// The EDID an input presents to its source.
struct InputEdid {
    enum class Source { Default, BuiltIn, Copied, Downloaded };
    Source source = Source::Default;
    std::uint8_t code = 0;  // BuiltIn: set code 1..15; Copied: output 1..8
    Bytes bytes;            // Copied or Downloaded: the EDID itself (128 or 256 bytes)

    bool operator==(const InputEdid&) const = default;
};

// The matrix's EDID side: an EDID per input, a display EDID per output, and the answers to the
// EDID commands and to the raw block that follows a data announce.
class EdidModel {
  public:
    static constexpr int kPorts = 8;
    static constexpr std::uint8_t kBuiltInCount = 15;
    // What this matrix reports for an input on its default EDID ("1080p,Stereo Audio 2.0").
    static constexpr std::uint8_t kDefaultStatus = 0x03;
    static constexpr std::uint8_t kFirstCopyStatus = 0x0F;
    // What it reports for a downloaded EDID: a code past the built-in and copy codes.
    static constexpr std::uint8_t kUserStatus = 0x17;

    EdidModel();

    static bool handles(const CommandFrame& request);
    // The size of the raw block that follows this frame on the link (0: none).
    static std::size_t blockAfter(ByteView frame);
    // The answer to an EDID command or an EDID status query; none for a malformed one.
    std::optional<CommandFrame> answer(const CommandFrame& request,
                                       const std::array<bool, kPorts>& displayConnected);
    // The raw block after a data announce; none when no announce came first.
    std::optional<CommandFrame> takeBlock(ByteView block);
    // The block after a data announce refused unread (FF); none when no announce came first.
    std::optional<CommandFrame> refuseBlock();
    // Forgets a download under way (the matrix went into standby).
    void cancelDownload();

    // Inputs and outputs are numbered 1..8.
    const InputEdid& input(int n) const { return inputs_[n - 1]; }
    void setInput(int n, InputEdid edid) { inputs_[n - 1] = std::move(edid); }
    std::uint8_t statusCode(int n) const;
    const Bytes& displayEdid(int output) const { return displays_[output - 1]; }
    void setDisplayEdid(int output, Bytes edid) { displays_[output - 1] = std::move(edid); }

    // "N:default", "N:set:S" (1..15) or "N:copy:O" (1..8): the EDID input N starts with.
    static std::optional<std::pair<int, InputEdid>> parseInputSetting(const std::string& text,
                                                                      const EdidModel& model);

  private:
    // A data announce, waiting for its block.
    struct Announce {
        bool all = false;
        bool expected = false;  // its download command came first and was answered as ready
        int input = 0;
    };

    std::optional<CommandFrame> download(const CommandFrame& request, bool all);
    std::optional<CommandFrame> setOrCopy(const CommandFrame& request,
                                          const std::array<bool, kPorts>& displayConnected);

    std::array<InputEdid, kPorts> inputs_{};
    std::array<Bytes, kPorts> displays_{};
    std::optional<Announce> ready_;  // a download command answered as ready, not yet announced
    std::optional<Announce> announced_;
};

// A small, valid 128-byte EDID of a display with this product code.
Bytes sampleDisplayEdid(std::uint16_t productCode);

}  // namespace tessaroute::sim
