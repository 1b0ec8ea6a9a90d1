#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/Bytes.h"
#include "link/CommandFrame.h"

namespace tessaroute::edid {

// Every frame the EDID page sends, data block aside.
enum class EdidCommand {
    Prepare,
    SetAll,
    SetOne,
    DefaultAll,
    DefaultOne,
    CopyAll,
    CopyOne,
    StatusQuery,
    OutputConnectionQuery,
    DownloadOne,
    DownloadAll,
    DataAnnounceOne,
    DataAnnounceAll,
};

// The variable bytes of a command; each command reads the ones its layout names.
struct EdidArgs {
    std::uint8_t code = 0;    // built-in set code 1..15
    std::uint8_t input = 0;   // input 1..8
    std::uint8_t output = 0;  // output 1..8
};

CommandFrame edidFrame(EdidCommand command, EdidArgs args = {});
std::string_view edidCommandName(EdidCommand command);

// The answers the page acts on, in the order the dispatcher tries them.
enum class EdidReply {
    None,
    PrepareDone,
    OutputConnection,
    SetOneDone,
    DefaultOneDone,
    SetAllDone,
    DefaultAllDone,
    CopyAllDone,
    CopyOneDone,
    DownloadOneReady,
    DownloadOneResult,
    DownloadAllReady,
    DownloadAllResult,
    Standby,
    InputStatus,
};

// The page's selections that some answers are matched against (combo indices, 0-based).
struct EdidReplyContext {
    std::uint8_t copySource = 0;
    std::uint8_t setTarget = 0;
    std::uint8_t copyTarget = 0;
};

// The first kind whose bytes match; the checksum is not looked at. Shorter input is None.
EdidReply classifyEdidReply(ByteView frame, const EdidReplyContext& context);
std::string_view edidReplyName(EdidReply reply);

// Fields of the answers.
constexpr std::size_t kEdidResultByte = 4;  // 00 success; FF (or for a copy, anything else) failure
constexpr std::size_t kEdidStatusInputByte = 4;
constexpr std::size_t kEdidStatusCodeByte = 6;
constexpr std::uint8_t kEdidSuccess = 0x00;
constexpr std::uint8_t kEdidFailure = 0xFF;
constexpr std::uint8_t kNoDisplay = 0xFF;  // byte 6 of the output connection answer

}  // namespace tessaroute::edid
