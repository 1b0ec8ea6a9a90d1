/*
 * Plays the matrix's EDID side from frames alone: a request comes in, the stored EDIDs change, and
 * the answer frame goes back, or none where a request is malformed or its answer is due later.
 * answer() serves status queries itself and hands the other commands to download() or setOrCopy().
 * A download takes three steps tied together by ready_ and announced_: the download command sets
 * ready_, the data announce turns it into announced_ without an answer, and takeBlock() or
 * refuseBlock() uses announced_ up and returns the result. Ports are numbered from 1 throughout,
 * and input 0 stands for all inputs.
 */
#include "sim/EdidModel.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "edid/EdidImage.h"
#include "link/Protocol.h"

namespace tessaroute::sim {

namespace {

using namespace protocol;

constexpr std::uint8_t kDone = 0x00;
constexpr std::uint8_t kFailed = 0xFF;

// Input and output numbers index the arrays as n - 1, so a number from a frame or a text has to
// pass here first.
bool isPort(int n) {
    return n >= 1 && n <= EdidModel::kPorts;
}

// EDID answers: the result at byte 4, the input it concerns (if one) at byte 6.
CommandFrame result(std::uint8_t command, std::uint8_t outcome, std::uint8_t input = 0) {
    // The list starts at frame byte 2, which puts the outcome at byte 4 and the input at byte 6.
    // Commands for all inputs leave the input at 0.
    return CommandFrame::build({kEdidGroup, command, outcome, 0x00, input});
}

// One download gets two answers with the same command. The phase tells them apart: 0x00 goes with
// the ready answer, kEdidDataPhase with the result of the block.
CommandFrame downloadAnswer(bool all, std::uint8_t byte4, std::uint8_t phase) {
    return CommandFrame::build(
        {kEdidGroup, all ? kEdidDownloadAll : kEdidDownloadOne, byte4, 0x00, 0x00, phase});
}

// The whole text must be a decimal number: an empty text, "12x" and a value too large for int all
// give none. A minus sign is accepted, so callers check the range.
std::optional<int> number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The product code is the output's number, so a copied EDID shows which output it came from:
// output 3 gets code 3 and the name "SIM OUT C". Inputs start on the default EDID.
EdidModel::EdidModel() {
    for (int output = 1; output <= kPorts; ++output)
        setDisplayEdid(output, sampleDisplayEdid(static_cast<std::uint16_t>(output)));
}

std::size_t EdidModel::blockAfter(ByteView frame) {
    using namespace protocol;
    // The size is compared first, so the bytes after it are there to read. No download state is
    // consulted: an announce out of turn is still followed by its block, which must not be read as
    // command frames.
    const bool announce = frame.size() == CommandFrame::kSize && frame[2] == kEdidGroup &&
                          (frame[3] == kEdidDownloadOne || frame[3] == kEdidDownloadAll) &&
                          frame[4] == kEdidDataFollows && frame[kEdidPhaseByte] == kEdidDataPhase;
    return announce ? kEdidDataBlockSize : 0;
}

// answer() takes any group other than kStatusGroup for an EDID command, so a frame should pass
// this test before it goes there.
bool EdidModel::handles(const CommandFrame& request) {
    return request.group() == kEdidGroup ||
           (request.group() == kStatusGroup && request.command() == kEdidStatusQuery);
}

// Built-in sets 1 to 15 report 0x00 to 0x0E, and copies of outputs 1 to 8 report 0x0F to 0x16; a
// copy of output 3 gives 0x0F + 3 - 1 = 0x11. The default EDID reports the same 0x03 as built-in
// set 4.
std::uint8_t EdidModel::statusCode(int n) const {
    const InputEdid& edid = input(n);
    switch (edid.source) {
        case InputEdid::Source::Default:
            return kDefaultStatus;
        case InputEdid::Source::BuiltIn:
            return static_cast<std::uint8_t>(edid.code - 1);
        case InputEdid::Source::Copied:
            return static_cast<std::uint8_t>(kFirstCopyStatus + edid.code - 1);
        case InputEdid::Source::Downloaded:
            break;
    }
    return kUserStatus;
}

std::optional<CommandFrame> EdidModel::answer(const CommandFrame& request,
                                              const std::array<bool, kPorts>& displayConnected) {
    const std::uint8_t p1 = request[4];
    if (request.group() == kStatusGroup) {
        if (request.command() != kEdidStatusQuery || !isPort(p1)) return std::nullopt;
        return CommandFrame::build({kStatusGroup, kEdidStatusQuery, p1, 0x00, statusCode(p1)});
    }
    switch (request.command()) {
        case kEdidPrepare:
            if (p1 != kEdidMarker) return std::nullopt;
            // Preparing starts over: a download left half done must not claim a later announce or
            // block.
            cancelDownload();
            return result(kEdidPrepare, kDone);
        case kEdidDownloadOne:
            return download(request, false);
        case kEdidDownloadAll:
            return download(request, true);
        default:
            return setOrCopy(request, displayConnected);
    }
}

// Two kinds of refusal differ here. A malformed request gets no answer, while a well-formed one
// that cannot be carried out gets kFailed and leaves the inputs as they were.
std::optional<CommandFrame> EdidModel::setOrCopy(const CommandFrame& request,
                                                 const std::array<bool, kPorts>& displayConnected) {
    const std::uint8_t p1 = request[4];
    const std::uint8_t input = request[6];
    const bool validCode = p1 >= 1 && p1 <= kBuiltInCount;
    auto apply = [this](int n, const InputEdid& edid) {
        if (n == 0)
            inputs_.fill(edid);
        else
            setInput(n, edid);
    };
    switch (request.command()) {
        case kEdidSetAll:
        case kEdidSetOne: {
            const bool one = request.command() == kEdidSetOne;
            if (request[5] != kEdidMarker || (one && !isPort(input))) return std::nullopt;
            // Set code 16, for instance, changes nothing and is answered with kFailed.
            if (validCode) apply(one ? input : 0, InputEdid{InputEdid::Source::BuiltIn, p1, {}});
            return result(request.command(), validCode ? kDone : kFailed, one ? input : 0);
        }
        case kEdidDefaultAll:
            if (p1 != kEdidAllInputs) return std::nullopt;
            apply(0, InputEdid{});
            return result(kEdidDefaultAll, kDone);
        case kEdidDefaultOne:
            if (!isPort(p1)) return std::nullopt;
            apply(p1, InputEdid{});
            return result(kEdidDefaultOne, kDone, p1);
        case kEdidCopyAll:
        case kEdidCopyOne: {
            const bool one = request.command() == kEdidCopyOne;
            if (!isPort(p1) || (one && !isPort(input))) return std::nullopt;
            const bool display = displayConnected[p1 - 1];
            // The display's EDID is copied at this moment, so a later setDisplayEdid() does not
            // change what the input presents.
            if (display) apply(one ? input : 0, InputEdid{InputEdid::Source::Copied, p1, displayEdid(p1)});
            return result(request.command(), display ? kDone : kFailed, one ? input : 0);
        }
        default:
            return std::nullopt;
    }
}

// One command code serves both the request to download and the data announce; byte 4 and the phase
// byte together tell which it is.
std::optional<CommandFrame> EdidModel::download(const CommandFrame& request, bool all) {
    if (request[4] == kEdidDataFollows && request[kEdidPhaseByte] == kEdidDataPhase) {
        // The block follows whether or not the matrix was ready for it; only then is it stored.
        Announce announce{all, ready_ && ready_->all == all, ready_ ? ready_->input : 0};
        announced_ = announce;
        // Readiness is good for one announce; the next needs a new download command.
        ready_.reset();
        return std::nullopt;  // the answer comes after the block
    }
    const std::uint8_t target = request[4];
    if (request[5] != kEdidMarker || (all ? target != kEdidAllInputs : !isPort(target))) return std::nullopt;
    // A new download command replaces one under way, including an announce still waiting for its
    // block.
    ready_ = Announce{all, true, all ? 0 : target};
    announced_.reset();
    return downloadAnswer(all, kEdidReady, 0x00);
}

std::optional<CommandFrame> EdidModel::takeBlock(ByteView block) {
    if (!announced_) return std::nullopt;
    const Announce announce = *announced_;
    // Cleared before the checks, so a bad block also ends the download and a second block gets no
    // answer.
    announced_.reset();
    // The size has to be known before the spans below are cut from the block.
    bool sound = announce.expected && block.size() == kEdidDataBlockSize;
    Bytes edid;
    if (sound) {
        // The matrix keeps as many blocks as the EDID says it has, and refuses one it cannot use.
        const ByteView image = block.subspan(edid::kEdidDataBlockLead, edid::kEdidImageSize);
        const std::uint8_t extensions = image[edid::kExtensionCountByte];
        // The block has room for a base block and one extension. With no extensions the rest is
        // padding, and just the first 128 bytes are checked and kept.
        const ByteView used = image.first(extensions == 0 ? edid::kEdidBlockSize : edid::kEdidImageSize);
        sound = extensions <= 1 && edid::checkEdidFile(used).accepted;
        edid.assign(used.begin(), used.end());
    }
    // A refused block leaves the inputs with the EDIDs they had.
    if (sound) {
        const InputEdid stored{InputEdid::Source::Downloaded, 0, edid};
        if (announce.all)
            inputs_.fill(stored);
        else
            setInput(announce.input, stored);
    }
    return downloadAnswer(announce.all, sound ? kDone : kFailed, kEdidDataPhase);
}

// Uses up the announce as takeBlock() does but stores nothing, whatever the block holds.
std::optional<CommandFrame> EdidModel::refuseBlock() {
    if (!announced_) return std::nullopt;
    const bool all = announced_->all;
    announced_.reset();
    return downloadAnswer(all, kFailed, kEdidDataPhase);
}

// The stored EDIDs stay. A block that arrives afterwards gets no answer, and an announce counts as
// unexpected.
void EdidModel::cancelDownload() {
    ready_.reset();
    announced_.reset();
}

// The setting is returned, not applied. "3:copy:2" splits into input 3, kind "copy" and value 2,
// and carries the EDID that output 2 of the model has now, whether or not a display is connected
// there.
std::optional<std::pair<int, InputEdid>> EdidModel::parseInputSetting(const std::string& text,
                                                                      const EdidModel& model) {
    const std::string_view all(text);
    const auto colon = all.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto n = number(all.substr(0, colon));
    if (!n || !isPort(*n)) return std::nullopt;
    const std::string_view what = all.substr(colon + 1);
    if (what == "default") return std::make_pair(*n, InputEdid{});
    const auto second = what.find(':');
    if (second == std::string_view::npos) return std::nullopt;
    const auto value = number(what.substr(second + 1));
    if (!value) return std::nullopt;
    const std::string_view kind = what.substr(0, second);
    if (kind == "set" && *value >= 1 && *value <= kBuiltInCount)
        return std::make_pair(*n,
                              InputEdid{InputEdid::Source::BuiltIn, static_cast<std::uint8_t>(*value), {}});
    if (kind == "copy" && isPort(*value))
        return std::make_pair(*n, InputEdid{InputEdid::Source::Copied, static_cast<std::uint8_t>(*value),
                                            model.displayEdid(*value)});
    // An unknown kind and a value out of range both end here, such as "2:set:16".
    return std::nullopt;
}

// Bytes not written below stay 0, and the checksum comes last because it covers all the others.
Bytes sampleDisplayEdid(std::uint16_t productCode) {
    Bytes edid(edid::kEdidBlockSize, 0x00);
    const std::uint8_t fixed[] = {
        0x00,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0x00,  // header
        0x4D,
        0x2D,  // manufacturer "SIM"
        static_cast<std::uint8_t>(productCode),
        static_cast<std::uint8_t>(productCode >> 8),
        0x01,
        0x00,
        0x00,
        0x00,  // serial number 1
        0x01,
        0x22,  // week 1 of 2024
        0x01,
        0x03,  // EDID 1.3
        0x80,
        0x35,
        0x1E,
        0x78,  // digital, 53 x 30 cm, gamma 2.2, RGB, preferred timing first
    };
    std::copy(std::begin(fixed), std::end(fixed), edid.begin());
    std::fill(edid.begin() + 38, edid.begin() + 54, 0x01);  // no standard timings
    // 1920x1080 60 Hz, then the name.
    const std::uint8_t timing[] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                   0x2C, 0x45, 0x00, 0x13, 0x2B, 0x21, 0x00, 0x00, 0x1E};
    std::copy(std::begin(timing), std::end(timing), edid.begin() + 54);
    // The letter repeats after eight codes: 1 gives A, 8 gives H and 9 gives A again.
    const std::string name = "SIM OUT " + std::string(1, static_cast<char>('A' + (productCode - 1) % 8));
    const std::uint8_t nameHead[] = {0x00, 0x00, 0x00, 0xFC, 0x00};
    std::copy(std::begin(nameHead), std::end(nameHead), edid.begin() + 72);
    // The text field is 13 bytes. It is filled with spaces before the name goes in; the nine
    // characters of the name then end at byte 85 and the line feed lands at byte 86.
    std::fill(edid.begin() + 77, edid.begin() + 90, 0x20);
    std::copy(name.begin(), name.end(), edid.begin() + 77);
    edid[77 + name.size()] = 0x0A;
    for (std::size_t at : {90u, 108u}) edid[at + 3] = 0x10;  // dummy descriptors
    // The last byte brings the sum of all 128 to a multiple of 256: a remainder of 0x5A gives
    // 0xA6. A remainder of 0 gives 0x100, which the cast turns into 0.
    const unsigned sum = std::accumulate(edid.begin(), edid.end() - 1, 0u);
    edid.back() = static_cast<std::uint8_t>(0x100 - sum % 256);
    return edid;
}

}  // namespace tessaroute::sim
