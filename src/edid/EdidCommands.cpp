/*
 * Turns EDID commands into frames and classifies the matrix's answers, both from constant tables.
 * edidFrame() takes the row of a command, fills its argument places from EdidArgs and has
 * CommandFrame build the frame. classifyEdidReply() runs an incoming frame through the reply rows,
 * and the first row whose tests pass names the answer. Some tests depend on the page's selections;
 * no state is kept between calls, so the caller passes them with each frame.
 */
#include "edid/EdidCommands.h"

#include <array>
#include <iterator>

#include "link/Protocol.h"

namespace tessaroute::edid {

namespace {

using namespace protocol;

// A byte of a command: a constant, or one of the arguments.
struct Field {
    enum Kind : std::uint8_t { Const, Code, Input, Output } kind = Const;
    std::uint8_t value = 0;
};
constexpr Field S{Field::Code};
constexpr Field I{Field::Input};
constexpr Field O{Field::Output};
constexpr Field c(std::uint8_t value) {
    return Field{Field::Const, value};
}

struct CommandRow {
    EdidCommand command;
    std::string_view name;
    std::uint8_t group;
    std::uint8_t code;
    // These become payload 2 to 5, after group and code in payload 0 and 1; frame positions count
    // two bytes more.
    std::array<Field, 4> bytes4to7;
};

// Rows must follow the enum order. The two announce rows reuse the group and code of the download
// rows and differ in the bytes after them, ending in kEdidDataPhase where the download rows end in
// 0.
constexpr CommandRow kCommands[] = {
    {EdidCommand::Prepare, "EdidPrepare", kEdidGroup, kEdidPrepare, {c(kEdidMarker), c(0), c(0), c(0)}},
    {EdidCommand::SetAll, "EdidSetAll", kEdidGroup, kEdidSetAll, {S, c(kEdidMarker), c(0), c(0)}},
    {EdidCommand::SetOne, "EdidSetOne", kEdidGroup, kEdidSetOne, {S, c(kEdidMarker), I, c(0)}},
    {EdidCommand::DefaultAll,
     "EdidDefaultAll",
     kEdidGroup,
     kEdidDefaultAll,
     {c(kEdidAllInputs), c(0), c(0), c(0)}},
    {EdidCommand::DefaultOne, "EdidDefaultOne", kEdidGroup, kEdidDefaultOne, {I, c(0), c(0), c(0)}},
    {EdidCommand::CopyAll, "EdidCopyAll", kEdidGroup, kEdidCopyAll, {O, c(0), c(0), c(0)}},
    {EdidCommand::CopyOne, "EdidCopyOne", kEdidGroup, kEdidCopyOne, {O, c(0), I, c(0)}},
    {EdidCommand::StatusQuery, "EdidStatusQuery", kStatusGroup, kEdidStatusQuery, {I, c(0), c(0), c(0)}},
    {EdidCommand::OutputConnectionQuery,
     "output connection query",
     kStatusGroup,
     kOutputConnectionQuery,
     {O, c(0), c(0), c(0)}},
    {EdidCommand::DownloadOne,
     "EdidDownloadOne",
     kEdidGroup,
     kEdidDownloadOne,
     {I, c(kEdidMarker), c(0), c(0)}},
    {EdidCommand::DownloadAll,
     "EdidDownloadAll",
     kEdidGroup,
     kEdidDownloadAll,
     {c(kEdidAllInputs), c(kEdidMarker), c(0), c(0)}},
    {EdidCommand::DataAnnounceOne,
     "EdidDataAnnounce",
     kEdidGroup,
     kEdidDownloadOne,
     {c(kEdidDataFollows), c(0), c(0), c(kEdidDataPhase)}},
    {EdidCommand::DataAnnounceAll,
     "EdidDataAnnounce",
     kEdidGroup,
     kEdidDownloadAll,
     {c(kEdidDataFollows), c(0), c(0), c(kEdidDataPhase)}},
};

// Walks the rows, not the enumerators, so a value added at the end of EdidCommand needs its row
// added with it, or rowOf() would index past the table.
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        if (kCommands[i].command != static_cast<EdidCommand>(i)) return false;
    return true;
}
static_assert(inEnumOrder(), "rowOf() indexes the table by the enum");

constexpr const CommandRow& rowOf(EdidCommand command) {
    return kCommands[static_cast<std::size_t>(command)];
}

// A tested byte of an answer: a constant, a selection + 1, or an input number 1..8.
struct Test {
    enum Kind : std::uint8_t { Equal, CopySource, SetTarget, CopyTarget, InputNumber } kind;
    std::size_t position;
    std::uint8_t value = 0;
};

// count must equal the number of tests written in the row. The slots after it are zeroed, which
// reads as Equal 0 at byte 0, so a count too high adds that test and one too low drops a
// condition.
struct ReplyRow {
    EdidReply reply;
    std::string_view name;
    std::array<Test, 4> tests;
    std::size_t count;
};

constexpr Test eq(std::size_t position, std::uint8_t value) {
    return Test{Test::Equal, position, value};
}

// The first match wins, so order matters wherever rows could overlap. Ready and result of a
// download share group and code and are told apart by the byte at kEdidPhaseByte.
constexpr ReplyRow kReplies[] = {
    {EdidReply::PrepareDone, "EdidPrepare answer", {eq(2, kEdidGroup), eq(3, kEdidPrepare)}, 2},
    {EdidReply::OutputConnection,
     "output connection answer",
     {eq(2, kStatusGroup), eq(3, kOutputConnectionQuery), Test{Test::CopySource, 4}},
     3},
    {EdidReply::SetOneDone,
     "EdidSetOne done",
     {eq(2, kEdidGroup), eq(3, kEdidSetOne), Test{Test::SetTarget, 6}},
     3},
    {EdidReply::DefaultOneDone, "EdidDefaultOne done", {eq(2, kEdidGroup), eq(3, kEdidDefaultOne)}, 2},
    {EdidReply::SetAllDone, "EdidSetAll done", {eq(2, kEdidGroup), eq(3, kEdidSetAll)}, 2},
    {EdidReply::DefaultAllDone, "EdidDefaultAll done", {eq(2, kEdidGroup), eq(3, kEdidDefaultAll)}, 2},
    {EdidReply::CopyAllDone, "EdidCopyAll done", {eq(2, kEdidGroup), eq(3, kEdidCopyAll)}, 2},
    {EdidReply::CopyOneDone,
     "EdidCopyOne done",
     {eq(2, kEdidGroup), eq(3, kEdidCopyOne), Test{Test::CopyTarget, 6}},
     3},
    {EdidReply::DownloadOneReady,
     "download ready (one input)",
     {eq(2, kEdidGroup), eq(3, kEdidDownloadOne), eq(4, kEdidReady), eq(kEdidPhaseByte, 0x00)},
     4},
    {EdidReply::DownloadOneResult,
     "download result (one input)",
     {eq(2, kEdidGroup), eq(3, kEdidDownloadOne), eq(kEdidPhaseByte, kEdidDataPhase)},
     3},
    {EdidReply::DownloadAllReady,
     "download ready (all inputs)",
     {eq(2, kEdidGroup), eq(3, kEdidDownloadAll), eq(4, kEdidReady), eq(kEdidPhaseByte, 0x00)},
     4},
    {EdidReply::DownloadAllResult,
     "download result (all inputs)",
     {eq(2, kEdidGroup), eq(3, kEdidDownloadAll), eq(kEdidPhaseByte, kEdidDataPhase)},
     3},
    {EdidReply::Standby, "StandbyNotice", {eq(2, kStandby), eq(3, kStandby)}, 2},
    {EdidReply::InputStatus,
     "input status",
     {eq(2, kStatusGroup), eq(3, kEdidStatusQuery), Test{Test::InputNumber, 4}, eq(5, 0x00)},
     4},
};

bool passes(const Test& test, ByteView frame, const EdidReplyContext& context) {
    // classifyEdidReply() has already refused frames shorter than CommandFrame::kSize, so the
    // positions in the table must stay below that size.
    const std::uint8_t b = frame[test.position];
    switch (test.kind) {
        case Test::Equal:
            return b == test.value;
        case Test::CopySource:
            // Selections count from 0 and the answer from 1: copySource 2 matches a byte of 3. The
            // sum is an int, so 255 gives 256 and matches nothing.
            return b == context.copySource + 1;
        case Test::SetTarget:
            return b == context.setTarget + 1;
        case Test::CopyTarget:
            return b == context.copyTarget + 1;
        case Test::InputNumber:
            return b >= 1 && b <= 8;
    }
    return false;
}

}  // namespace

CommandFrame edidFrame(EdidCommand command, EdidArgs args) {
    const CommandRow& row = rowOf(command);
    std::array<std::uint8_t, 6> payload{row.group, row.code};
    // For SetOne with code 3 and input 2, payload 2 to 5 become 3, kEdidMarker, 2 and 0.
    for (std::size_t i = 0; i < row.bytes4to7.size(); ++i) {
        const Field& f = row.bytes4to7[i];
        switch (f.kind) {
            case Field::Const:
                payload[2 + i] = f.value;
                break;
            case Field::Code:
                payload[2 + i] = args.code;
                break;
            case Field::Input:
                payload[2 + i] = args.input;
                break;
            case Field::Output:
                payload[2 + i] = args.output;
                break;
        }
    }
    return CommandFrame::build(ByteView(payload));
}

std::string_view edidCommandName(EdidCommand command) {
    // The view refers to a literal and stays valid. Both announce commands return
    // "EdidDataAnnounce", so a name does not identify one command.
    return rowOf(command).name;
}

EdidReply classifyEdidReply(ByteView frame, const EdidReplyContext& context) {
    if (frame.size() < CommandFrame::kSize || !CommandFrame::hasHeader(frame)) return EdidReply::None;
    for (const ReplyRow& row : kReplies) {
        bool all = true;
        for (std::size_t i = 0; i < row.count && all; ++i) all = passes(row.tests[i], frame, context);
        if (all) return row.reply;
    }
    return EdidReply::None;
}

std::string_view edidReplyName(EdidReply reply) {
    // Searched rather than indexed, because EdidReply starts with None, which has no row and gives
    // "none".
    for (const ReplyRow& row : kReplies)
        if (row.reply == reply) return row.name;
    return "none";
}

}  // namespace tessaroute::edid
