/*
 * Turns fault names given as text into settings of a FaultTable, and damages finished replies for
 * the checksum faults. addFault() splits the text into name, value and place, finds the name's row
 * in kinds(), checks the text against that row and lets the row's function write the table.
 * faultHelp() prints the same rows, so the help and the parser cannot drift apart. FaultKey reads
 * and writes the text form of a command key and tests frames against it.
 */
#include "sim/Faults.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace tessaroute::sim {

namespace {

// A minus sign is refused because -1 means "any" in a FaultKey and "unset" in the firmware faults.
// The whole text must be digits of the base, with no prefix: in base 16 "FF" gives 255, but "0x10"
// stops at the x and gives none.
std::optional<int> parseNumber(std::string_view text, int base) {
    if (text.empty() || text.front() == '-') return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What a fault's name is followed by.
enum class Place {
    None,       // NAME
    Key,        // NAME@KEY
    Number,     // NAME@N
    Value,      // NAME=N
    ValueAtKey  // NAME=N, or NAME=N@KEY
};

// One fault as the parser and the help see it. The range is checked just for places that carry a
// number; the other rows leave it at 0, 0.
struct Kind {
    const char* name;
    Place place;
    int low;  // the range of N
    int high;
    const char* form;  // as --help shows it
    const char* help;
    // A plain function pointer, so the functions in the table capture nothing. Each gets both the
    // key and the number and ignores what its place does not supply.
    void (*apply)(FaultTable&, const FaultKey&, int n);
};

// Creates the entry on first use, so faults given one by one for the same key gather in one
// CommandFaults.
CommandFaults& at(FaultTable& t, const FaultKey& key) {
    return t.commands[key];
}

// The highest block number a fault can name.
constexpr int kBlocks = 255;
// The longest delay in milliseconds: ten minutes.
constexpr int kLongest = 600'000;

// A new fault needs just a row here; parser and help pick it up, in this order. The block faults
// and the configuration fault hold one setting each, so a repeat replaces the last:
// "lose-block-ack@3" and then "lose-block-ack@5" leaves 5. Fields without a row, such as hold,
// holdAck and the two chances, are out of reach of the text and have to be set in the table
// directly.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table{
        {"silent", Place::Key, 0, 0, "silent@KEY", "Never answer KEY.",
         [](FaultTable& t, const FaultKey& k, int) { at(t, k).silent = true; }},
        {"drop-first", Place::Key, 0, 0, "drop-first@KEY", "Lose the first reply to KEY.",
         [](FaultTable& t, const FaultKey& k, int) { at(t, k).dropFirst = true; }},
        {"bad-checksum", Place::Key, 0, 0, "bad-checksum@KEY", "Answer KEY with a wrong checksum.",
         [](FaultTable& t, const FaultKey& k, int) { at(t, k).badChecksum = true; }},
        {"unsigned-sum-only", Place::Key, 0, 0, "unsigned-sum-only@KEY",
         "Answer KEY: 8-bit sum 0, signed-byte sum not 0.",
         [](FaultTable& t, const FaultKey& k, int) { at(t, k).unsignedSumOnly = true; }},
        {"standby", Place::Key, 0, 0, "standby@KEY", "Answer KEY with the standby notice.",
         [](FaultTable& t, const FaultKey& k, int) { at(t, k).standby = true; }},
        {"close", Place::Key, 0, 0, "close@KEY", "Close the link instead of answering KEY.",
         [](FaultTable& t, const FaultKey& k, int) { at(t, k).close = true; }},
        {"delay", Place::ValueAtKey, 0, kLongest, "delay=MS[@KEY]",
         "Delay the replies to KEY (or to all) by MS ms.",
         [](FaultTable& t, const FaultKey& k, int ms) { at(t, k).delayMs = ms; }},
        {"close-after", Place::Value, 1, 1'000'000, "close-after=N",
         "Close a link after it has carried N replies.",
         [](FaultTable& t, const FaultKey&, int n) { t.closeAfter = n; }},
        {"edid-block-refused", Place::None, 0, 0, "edid-block-refused",
         "Answer an EDID data block with FF (failed).",
         [](FaultTable& t, const FaultKey&, int) { t.edidBlock.refused = true; }},
        {"edid-block-silent", Place::None, 0, 0, "edid-block-silent", "Never answer an EDID data block.",
         [](FaultTable& t, const FaultKey&, int) { t.edidBlock.silent = true; }},
        {"edid-block-standby", Place::None, 0, 0, "edid-block-standby",
         "Answer an EDID data block with standby.",
         [](FaultTable& t, const FaultKey&, int) { t.edidBlock.standby = true; }},
        {"config-refused", Place::None, 0, 0, "config-refused", "Refuse a network configuration (status 01).",
         [](FaultTable& t, const FaultKey&, int) { t.config = ConfigFault::Refuse; }},
        {"config-silent", Place::None, 0, 0, "config-silent", "Never answer a network configuration.",
         [](FaultTable& t, const FaultKey&, int) { t.config = ConfigFault::Silent; }},
        {"config-split", Place::None, 0, 0, "config-split", "Confirm a configuration in two 40-byte answers.",
         [](FaultTable& t, const FaultKey&, int) { t.config = ConfigFault::Split; }},
        {"refuse-part", Place::Number, 1, 2, "refuse-part@N", "Refuse the start of firmware part N (1 or 2).",
         [](FaultTable& t, const FaultKey&, int n) {
             (n == 1 ? t.firmware.refusePart1 : t.firmware.refusePart2) = true;
         }},
        {"lose-block-ack", Place::Number, 0, kBlocks, "lose-block-ack@N",
         "Lose the first acknowledgement of block N.",
         [](FaultTable& t, const FaultKey&, int n) { t.firmware.loseAck = n; }},
        {"silent-block-ack", Place::Number, 0, kBlocks, "silent-block-ack@N",
         "Never acknowledge firmware block N.",
         [](FaultTable& t, const FaultKey&, int n) { t.firmware.silentAck = n; }},
        {"bad-block-ack", Place::Number, 0, kBlocks, "bad-block-ack@N",
         "Corrupt the first acknowledgement of block N.",
         [](FaultTable& t, const FaultKey&, int n) { t.firmware.corruptAck = n; }},
        {"standby-at-block", Place::Number, 0, kBlocks, "standby-at-block@N",
         "Answer the data of block N with standby.",
         [](FaultTable& t, const FaultKey&, int n) { t.firmware.standbyAt = n; }},
        {"standby-after-block-header", Place::Number, 0, kBlocks, "standby-after-block-header@N",
         "Answer the header of block N with standby.",
         [](FaultTable& t, const FaultKey&, int n) { t.firmware.standbyAfterHeader = n; }},
        {"vanish-at-block", Place::Number, 0, kBlocks, "vanish-at-block@N",
         "Close the link at block N, never answer again.",
         [](FaultTable& t, const FaultKey&, int n) { t.firmware.vanishAt = n; }},
        {"never-written", Place::None, 0, 0, "never-written", "Never report a firmware part written.",
         [](FaultTable& t, const FaultKey&, int) { t.firmware.neverWritten = true; }},
        {"close-at-reboot", Place::None, 0, 0, "close-at-reboot", "Close the link as a written part reboots.",
         [](FaultTable& t, const FaultKey&, int) { t.firmware.closeAtReboot = true; }},
        {"never-return", Place::None, 0, 0, "never-return", "Never come back after a part is written.",
         [](FaultTable& t, const FaultKey&, int) { t.firmware.neverReturn = true; }},
    };
    return table;
}

}  // namespace

// Checks come first and the table is written last, so a refused text leaves it unchanged.
// "delay=200@02:03" gives the name "delay", the value "200" and the place "02:03", and ends as
// delayMs = 200 under the key {2, 3, -1}.
bool addFault(FaultTable& table, const std::string& text) {
    const std::string_view all(text);
    const auto atSign = all.find('@');
    // Without an @ the position is npos, and substr then takes the whole text; the name below is
    // cut at the = in the same way. An = after the @ belongs to the place.
    const std::string_view head = all.substr(0, atSign);
    const std::optional<std::string_view> where =
        atSign == std::string_view::npos ? std::nullopt : std::optional(all.substr(atSign + 1));
    const auto equals = head.find('=');
    const std::string_view name = head.substr(0, equals);
    const std::optional<std::string_view> value =
        equals == std::string_view::npos ? std::nullopt : std::optional(head.substr(equals + 1));

    const auto& list = kinds();
    const auto kind = std::find_if(list.begin(), list.end(), [&](const Kind& k) { return name == k.name; });
    if (kind == list.end()) return false;
    const bool takesValue = kind->place == Place::Value || kind->place == Place::ValueAtKey;
    // ValueAtKey is left out because its key is optional; the checks below accept it with or
    // without one.
    const bool takesWhere = kind->place == Place::Key || kind->place == Place::Number;
    // A value is required exactly where the fault takes one, so "silent=1@02:03" and a bare
    // "delay" are both refused.
    if (value.has_value() != takesValue) return false;
    if (where.has_value() && !takesWhere && kind->place != Place::ValueAtKey) return false;
    if (!where.has_value() && takesWhere) return false;

    // Left as it is, the key stands for every command. "delay=200" therefore lands in the same
    // entry as "delay=200@*".
    FaultKey key;
    if (where && kind->place != Place::Number) {
        const auto parsed = FaultKey::parse(std::string(*where));
        if (!parsed) return false;
        key = *parsed;
    }
    int n = 0;
    if (kind->place == Place::Number || takesValue) {
        // The number stands after the @ for Place::Number and after the = otherwise. The checks
        // above have made sure that the one read here is present.
        const auto parsed = parseNumber(kind->place == Place::Number ? *where : *value, 10);
        // "refuse-part@3" fails here, since its row allows 1 to 2.
        if (!parsed || *parsed < kind->low || *parsed > kind->high) return false;
        n = *parsed;
    }
    kind->apply(table, key, n);
    return true;
}

std::string faultHelp() {
    std::size_t width = 0;
    // The longest form sets the column, so the padding below is at least two spaces and cannot go
    // negative. That form has 28 characters, which leaves "silent@KEY" with 28 + 2 - 10 = 20
    // spaces.
    for (const Kind& k : kinds()) width = std::max(width, std::string_view(k.form).size());
    std::string out;
    for (const Kind& k : kinds()) {
        const std::string form = k.form;
        out += "  " + form + std::string(width + 2 - form.size(), ' ') + k.help + '\n';
    }
    return out;
}

// "*" gives the key with all three fields at -1, "02:03" gives {2, 3, -1} and "01:04:05" gives {1,
// 4, 5}.
std::optional<FaultKey> FaultKey::parse(const std::string& text) {
    if (text == "*") return FaultKey{};
    std::vector<int> parts;
    std::string_view rest(text);
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        // At most two hex digits keep the value within one byte. An empty part, as in "02:" or
        // "02::03", is refused by parseNumber().
        const auto value = part.size() <= 2 ? parseNumber(part, 16) : std::nullopt;
        if (!value) return std::nullopt;
        parts.push_back(*value);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // A group alone is refused, so a parsed key with a group has a command as well, which text()
    // relies on.
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    return FaultKey{parts[0], parts[1], parts.size() == 3 ? parts[2] : -1};
}

// A negative field matches anything. {1, 4, -1} takes the command for any first parameter, while
// {1, 4, 5} wants byte 4 to be 5 too.
bool FaultKey::matches(const CommandFrame& frame) const {
    return (group < 0 || frame[2] == group) && (command < 0 || frame[3] == command) &&
           (param < 0 || frame[4] == param);
}

// Gives back the form parse() reads, so a parsed key survives the round trip. The parameter is
// left out when it is -1, since the cast would show it as FF.
std::string FaultKey::text() const {
    if (group < 0) return "*";
    Bytes parts{static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(command)};
    if (param >= 0) parts.push_back(static_cast<std::uint8_t>(param));
    std::string hex = toHex(parts);
    std::replace(hex.begin(), hex.end(), ' ', ':');
    return hex;
}

Bytes corruptChecksum(Bytes frame) {
    // Byte 12 is the checksum. Adding 1 shifts the 8-bit sum by exactly 1, also when FF wraps to
    // 00, so a sum that was right cannot stay right. Data of another size passes unchanged.
    if (frame.size() == CommandFrame::kSize) frame[12] = static_cast<std::uint8_t>(frame[12] + 1);
    return frame;
}

// As signed bytes, five fillers of 0x7F add 635 and five of 0x80 take away 640. The two totals lie
// 1,275 apart, more than the checksum byte can make up, so if one happens to come to 0 the other
// does not.
Bytes corruptSignedSum(Bytes frame) {
    if (frame.size() != CommandFrame::kSize) return frame;
    // Bytes 7 to 11 are read by no reply; large values there push the signed sum past one byte.
    for (std::uint8_t filler : {std::uint8_t{0x7F}, std::uint8_t{0x80}}) {
        std::fill(frame.begin() + 7, frame.begin() + 12, filler);
        // Computed after the fill because it covers the fillers; this is what keeps the 8-bit sum
        // at 0.
        frame[12] = CommandFrame::checksum(ByteView(frame.data(), 12));
        if (CommandFrame::signedSum(frame) != 0) return frame;
    }
    return frame;
}

}  // namespace tessaroute::sim
