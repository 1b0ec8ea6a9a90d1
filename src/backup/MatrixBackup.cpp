/*
 * Turns a MatrixBackup into JSON text and back, with the base64 coding that carries downloaded
 * EDID bytes inside it. Writing joins strings and checks nothing. Reading parses the text, settles
 * format and version first, then hands each part to a reader that fills its place in the backup or
 * returns an error text naming the field. The first error ends the read, so a caller gets either a
 * whole backup or one reason, not a partly filled result.
 */
#include "backup/MatrixBackup.h"

#include <functional>

#include "discovery/Ipv4Text.h"
#include "edid/EdidDecoder.h"
#include "edid/EdidImage.h"
#include "edid/EdidTable.h"
#include "json/Json.h"
#include "matrix/PresetList.h"

namespace tessaroute::backup {

namespace {

// Status codes fall into bands: below 15 a built-in EDID, then one code per output for copies, so
// the user band starts at 15 + 8 = 23.
constexpr std::uint8_t kFirstCopyStatus = 15;
constexpr std::uint8_t kFirstUserStatus = kFirstCopyStatus + kPorts;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 1 gives "A" and 8 gives "H"; readEdid turns the letter back into the number.
std::string letter(int output) {
    return std::string(1, static_cast<char>('A' + output - 1));
}

// Writes just the fields that belong to the kind, because readEdid refuses a field of another
// kind.
std::string edidJson(const InputEdid& edid) {
    std::string out = "{";
    switch (edid.kind) {
        case InputEdid::Kind::BuiltIn:
            out += "\"kind\": \"builtIn\", \"code\": " + std::to_string(edid.code);
            break;
        case InputEdid::Kind::Copy:
            out += "\"kind\": \"copy\", \"output\": \"" + letter(edid.output) + "\"";
            break;
        case InputEdid::Kind::User:
            out += "\"kind\": \"user\"";
            if (!edid.downloaded.empty())
                out += ", \"bytes\": \"" + base64(edid.downloaded) +
                       "\", \"summary\": " + jsonQuoted(edid::decodeEdid(edid.downloaded).summary());
            break;
    }
    return out + ", \"shown\": " + jsonQuoted(edid.text()) + "}";
}

std::string namesJson(const std::array<std::string, kPorts>& side) {
    std::string out = "[";
    for (std::size_t i = 0; i < side.size(); ++i) out += (i > 0 ? ", " : "") + jsonQuoted(side[i]);
    return out + "]";
}

// The reader: each check names the field it refuses, as the file spells it.
class Fields {
  public:
    using Error = std::optional<std::string>;

    // An Error that holds a text is a refusal and an empty one means accepted, which is why
    // callers can write `if (auto e = ...) return e`.
    static Error refuse(const std::string& field, const std::string& why) { return field + ": " + why; }

    // Every key of `object` is one of `known`.
    static Error onlyKnown(const Json::Object& object, const std::string& where,
                           std::initializer_list<const char*> known) {
        // At the root `where` is empty and the key stands alone in the message; deeper down it is
        // joined to its parent, as in "network.mac".
        for (const auto& [key, value] : object) {
            bool found = false;
            for (const char* k : known) found = found || key == k;
            if (!found) return refuse(where.empty() ? key : where + "." + key, "not a field of this format");
        }
        return std::nullopt;
    }
    // Gives the first entry with this key, or null when there is none; readInt, readText and
    // readEight take that null and report the field as missing. The pointer leads into `object`
    // and must not outlive it.
    static const Json* find(const Json::Object& object, const char* key) {
        for (const auto& [k, value] : object)
            if (k == key) return &value;
        return nullptr;
    }
};

using Error = Fields::Error;

// Both bounds are inclusive. `out` is written only after the checks pass, so a refused value
// leaves it as it was.
Error readInt(const Json* value, const std::string& field, int first, int last, int& out) {
    if (!value) return Fields::refuse(field, "missing");
    const auto* n = value->number();
    if (!n) return Fields::refuse(field, "not a number");
    // The range is tested before the cast to int, so a number too large for int is refused and not
    // narrowed.
    if (*n < first || *n > last)
        return Fields::refuse(
            field, std::to_string(*n) + " is not " + std::to_string(first) + " to " + std::to_string(last));
    out = static_cast<int>(*n);
    return std::nullopt;
}

// With `optional`, a missing value is accepted and `out` keeps what it held; a value that is
// present must be a text either way.
Error readText(const Json* value, const std::string& field, std::string& out, bool optional = false) {
    if (!value) return optional ? std::nullopt : Fields::refuse(field, "missing");
    const auto* s = value->string();
    if (!s) return Fields::refuse(field, "not a text");
    out = *s;
    return std::nullopt;
}

// A list of exactly eight, each read by `item`.
Error readEight(const Json* value, const std::string& field,
                const std::function<Error(const Json&, const std::string&, std::size_t)>& item) {
    if (!value) return Fields::refuse(field, "missing");
    const auto* list = value->list();
    if (!list) return Fields::refuse(field, "not a list");
    // The exact count also keeps `i` inside the arrays of kPorts entries that the `item` callbacks
    // write to.
    if (list->size() != kPorts)
        return Fields::refuse(field, "holds " + std::to_string(list->size()) + " entries, not 8");
    // Messages count from 1 while `item` gets the index from 0: the third route is named
    // "routes[3]" and lands in routes[2].
    for (std::size_t i = 0; i < list->size(); ++i)
        if (auto error = item((*list)[i], field + "[" + std::to_string(i + 1) + "]", i)) return error;
    return std::nullopt;
}

// Checks the keys twice: first against the fields of all kinds together, then, once the kind is
// known, against the fields of that kind alone. A "code" next to a "copy" is therefore refused and
// not silently dropped.
Error readEdid(const Json& value, const std::string& field, InputEdid& edid) {
    const auto* object = value.object();
    if (!object) return Fields::refuse(field, "not an object");
    if (auto e = Fields::onlyKnown(*object, field, {"kind", "code", "output", "bytes", "summary", "shown"}))
        return e;
    std::string kind;
    if (auto e = readText(Fields::find(*object, "kind"), field + ".kind", kind)) return e;
    // "shown" and "summary" must be texts if present, but their content is not used: both are
    // worked out afresh from the other fields at the next write.
    std::string ignored;
    if (auto e = readText(Fields::find(*object, "shown"), field + ".shown", ignored, true)) return e;
    if (auto e = readText(Fields::find(*object, "summary"), field + ".summary", ignored, true)) return e;
    const auto only = [&](std::initializer_list<const char*> allowed) {
        return Fields::onlyKnown(*object, field, allowed);
    };
    if (kind == "builtIn") {
        if (auto e = only({"kind", "code", "shown"})) return e;
        edid.kind = InputEdid::Kind::BuiltIn;
        return readInt(Fields::find(*object, "code"), field + ".code", 1, edid::kDefaultEdidMode, edid.code);
    }
    if (kind == "copy") {
        if (auto e = only({"kind", "output", "shown"})) return e;
        edid.kind = InputEdid::Kind::Copy;
        std::string output;
        if (auto e = readText(Fields::find(*object, "output"), field + ".output", output)) return e;
        // The length is tested first, so output[0] is looked at only when there is exactly one
        // character. "C" then gives 'C' - 'A' + 1 = 3.
        if (output.size() != 1 || output[0] < 'A' || output[0] > 'H')
            return Fields::refuse(field + ".output", "\"" + output + "\" is not A to H");
        edid.output = output[0] - 'A' + 1;
        return std::nullopt;
    }
    if (kind == "user") {
        if (auto e = only({"kind", "bytes", "summary", "shown"})) return e;
        edid.kind = InputEdid::Kind::User;
        const Json* bytes = Fields::find(*object, "bytes");
        // A user EDID without bytes is complete: the matrix reported one, but its content is not
        // known. `downloaded` stays empty, and edidJson leaves "bytes" out again.
        if (!bytes) return std::nullopt;
        std::string text;
        if (auto e = readText(bytes, field + ".bytes", text)) return e;
        const auto decoded = fromBase64(text);
        if (!decoded) return Fields::refuse(field + ".bytes", "not base64");
        const auto verdict = edid::checkEdidFile(*decoded);
        if (!verdict.accepted) return Fields::refuse(field + ".bytes", verdict.reason);
        // Anything after the length the check found is refused, so `downloaded` holds the EDID and
        // no trailing bytes.
        if (verdict.length != decoded->size())
            return Fields::refuse(field + ".bytes", "holds more than the EDID it describes");
        edid.downloaded = *decoded;
        return std::nullopt;
    }
    return Fields::refuse(field + ".kind", "\"" + kind + "\" is not builtIn, copy or user");
}

Error readPreset(const Json& value, const std::string& field, Preset& preset) {
    const auto* object = value.object();
    if (!object) return Fields::refuse(field, "not an object");
    if (auto e = Fields::onlyKnown(*object, field, {"name", "inputs"})) return e;
    if (auto e = readText(Fields::find(*object, "name"), field + ".name", preset.name)) return e;
    // The limit counts bytes, not characters, so a letter that takes two bytes in UTF-8 uses up
    // two of them.
    if (preset.name.empty() || preset.name.size() > PresetList::kLongestName)
        return Fields::refuse(field + ".name",
                              "empty or longer than " + std::to_string(PresetList::kLongestName) + " bytes");
    return readEight(Fields::find(*object, "inputs"), field + ".inputs",
                     [&](const Json& cell, const std::string& where, std::size_t i) -> Error {
                         // null is how writeBackup spells an empty cell, kept as 0 in the preset.
                         // A literal 0 in the file is refused, since readInt starts at 1 here.
                         if (cell.isNull()) {
                             preset.inputs[i] = 0;
                             return std::nullopt;
                         }
                         return readInt(&cell, where, 1, kPorts, preset.inputs[i]);
                     });
}

// `out` is filled before its form is checked, so after a refusal it holds the refused text;
// readBackup then returns the error and drops the record.
Error readAddress(const Json::Object& object, const char* key, const std::string& field, std::string& out) {
    if (auto e = readText(Fields::find(object, key), field + "." + key, out)) return e;
    if (!isDottedIpv4(out)) return Fields::refuse(field + "." + key, "\"" + out + "\" is not dotted IPv4");
    return std::nullopt;
}

Error readNetwork(const Json& value, NetworkRecord& record) {
    const std::string field = "network";
    const auto* object = value.object();
    if (!object) return Fields::refuse(field, "not an object");
    if (auto e = Fields::onlyKnown(*object, field, {"address", "mask", "gateway", "mac"})) return e;
    if (auto e = readAddress(*object, "address", field, record.address)) return e;
    if (auto e = readAddress(*object, "mask", field, record.mask)) return e;
    if (auto e = readAddress(*object, "gateway", field, record.gateway)) return e;
    if (auto e = readText(Fields::find(*object, "mac"), field + ".mac", record.mac)) return e;
    // `hex` starts from the length and can only turn false in the loop, so one wrong character is
    // enough. Separators and capital letters are refused too: the text must be bare, as in
    // "00aa11bb22cc".
    bool hex = record.mac.size() == 12;
    for (const char c : record.mac) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!hex) return Fields::refuse(field + ".mac", "\"" + record.mac + "\" is not 12 lower-case hex digits");
    return std::nullopt;
}

}  // namespace

// The bands are tested from the lowest up, so each test needs only its upper bound. 14 becomes
// built-in code 15, 16 becomes a copy of output 2 (16 - 15 + 1), and 23 or more becomes a user
// EDID with no bytes.
InputEdid InputEdid::fromStatus(std::uint8_t statusCode) {
    if (statusCode < kFirstCopyStatus) return builtIn(statusCode + 1);
    if (statusCode < kFirstUserStatus) return copy(statusCode - kFirstCopyStatus + 1);
    return user();
}

// Built-in and copy EDIDs are turned back into their status code, the reverse of fromStatus, and
// named by it: code 5 looks up 4, output 2 looks up 16. A user EDID is named by its code only when
// its bytes are unknown; otherwise the decoded display name is used, or the product id when that
// name is empty.
std::string InputEdid::text() const {
    switch (kind) {
        case Kind::BuiltIn:
            return edid::edidStatusName(static_cast<std::uint8_t>(code - 1));
        case Kind::Copy:
            return edid::edidStatusName(static_cast<std::uint8_t>(kFirstCopyStatus + output - 1));
        case Kind::User:
            break;
    }
    if (downloaded.empty()) return edid::edidStatusName(kFirstUserStatus);
    const edid::EdidInfo info = edid::decodeEdid(downloaded);
    return "downloaded " + (info.displayName.empty() ? info.productId() : info.displayName);
}

// Writes the fields in a fixed order. Each key written here or in edidJson must also stand in the
// matching onlyKnown list of the reader, or the program would refuse its own backups.
std::string writeBackup(const MatrixBackup& backup) {
    std::string out = "{\n";
    out += "  \"format\": \"" + std::string(kFormatName) + "\",\n";
    out += "  \"version\": " + std::to_string(kFormatVersion) + ",\n";
    out += "  \"device\": " + jsonQuoted(backup.device) + ",\n";
    out += "  \"firmware\": " + jsonQuoted(backup.version) + ",\n";
    out += "  \"routes\": [";
    for (std::size_t i = 0; i < backup.routes.size(); ++i)
        out += (i > 0 ? ", " : "") + std::to_string(backup.routes[i]);
    out += "],\n  \"edid\": [\n";
    // The last entry gets no comma, because JSON does not allow one before the closing bracket.
    for (std::size_t i = 0; i < backup.edids.size(); ++i)
        out += "    " + edidJson(backup.edids[i]) + (i + 1 < backup.edids.size() ? ",\n" : "\n");
    out += "  ],\n";
    out += "  \"names\": {\"inputs\": " + namesJson(backup.names.inputs) +
           ", \"outputs\": " + namesJson(backup.names.outputs) + "},\n";
    out += "  \"presets\": [\n";
    for (std::size_t i = 0; i < backup.presets.size(); ++i) {
        const Preset& preset = backup.presets[i];
        out += "    {\"name\": " + jsonQuoted(preset.name) + ", \"inputs\": [";
        for (std::size_t c = 0; c < preset.inputs.size(); ++c)
            out += (c > 0 ? ", " : "") +
                   (preset.inputs[c] == 0 ? std::string("null") : std::to_string(preset.inputs[c]));
        out += i + 1 < backup.presets.size() ? "]},\n" : "]}\n";
    }
    // The line is left open here: a network record adds its own comma and newline first, and
    // without one the closing brace follows directly.
    out += "  ]";
    if (backup.network) {
        const NetworkRecord& n = *backup.network;
        out += ",\n  \"network\": {\"address\": " + jsonQuoted(n.address) +
               ", \"mask\": " + jsonQuoted(n.mask) + ", \"gateway\": " + jsonQuoted(n.gateway) +
               ", \"mac\": " + jsonQuoted(n.mac) + "}";
    }
    return out + "\n}\n";
}

std::variant<MatrixBackup, std::string> readBackup(const std::string& text) {
    // Tested before parsing, so an oversized text costs no parsing work.
    if (text.size() > kMaxFileBytes) return std::string("the file is larger than a backup can be");
    auto parsed = parseJson(text);
    if (const auto* error = std::get_if<std::string>(&parsed)) return "not JSON " + *error;
    const Json& root = std::get<Json>(parsed);
    const auto* object = root.object();
    if (!object) return std::string("not a backup: the file is not a JSON object");
    std::string format;
    // Format and version are settled before unknown fields are looked for, so a file of another
    // version is refused for its version and not for some field that this version does not have.
    if (auto e = readText(Fields::find(*object, "format"), "format", format)) return *e;
    if (format != kFormatName) return *Fields::refuse("format", "\"" + format + "\" is not " + kFormatName);
    const Json* version = Fields::find(*object, "version");
    if (!version || !version->number()) return *Fields::refuse("version", "missing or not a number");
    if (*version->number() != kFormatVersion)
        return *Fields::refuse("version", std::to_string(*version->number()) +
                                              " is not a version this program reads (" +
                                              std::to_string(kFormatVersion) + ")");
    if (auto e = Fields::onlyKnown(
            *object, "",
            {"format", "version", "device", "firmware", "routes", "edid", "names", "presets", "network"}))
        return *e;

    MatrixBackup backup;
    if (auto e = readText(Fields::find(*object, "device"), "device", backup.device)) return *e;
    if (auto e = readText(Fields::find(*object, "firmware"), "firmware", backup.version)) return *e;
    if (auto e = readEight(Fields::find(*object, "routes"), "routes",
                           [&](const Json& v, const std::string& field, std::size_t i) {
                               return readInt(&v, field, 1, kPorts, backup.routes[i]);
                           }))
        return *e;
    if (auto e = readEight(Fields::find(*object, "edid"), "edid",
                           [&](const Json& v, const std::string& field, std::size_t i) {
                               return readEdid(v, field, backup.edids[i]);
                           }))
        return *e;

    const Json* names = Fields::find(*object, "names");
    if (!names || !names->object()) return *Fields::refuse("names", "missing or not an object");
    if (auto e = Fields::onlyKnown(*names->object(), "names", {"inputs", "outputs"})) return *e;
    // One pass for each side. `side` refers into backup.names, so the names are filled in place.
    for (const bool input : {true, false}) {
        const std::string field = input ? "names.inputs" : "names.outputs";
        auto& side = input ? backup.names.inputs : backup.names.outputs;
        if (auto e = readEight(Fields::find(*names->object(), input ? "inputs" : "outputs"), field,
                               [&](const Json& v, const std::string& where, std::size_t i) -> Error {
                                   if (auto e = readText(&v, where, side[i])) return e;
                                   // An empty entry is accepted as it is; nameProblem is asked
                                   // only about names that hold text.
                                   if (side[i].empty()) return std::nullopt;
                                   if (auto problem = nameProblem(side[i]))
                                       return Fields::refuse(where, *problem);
                                   return std::nullopt;
                               }))
            return *e;
    }
    // Has to wait until both sides are filled, since it is given all the names together.
    if (auto problem = namesProblem(backup.names)) return *Fields::refuse("names", *problem);

    if (auto e = readEight(Fields::find(*object, "presets"), "presets",
                           [&](const Json& v, const std::string& field, std::size_t i) {
                               return readPreset(v, field, backup.presets[i]);
                           }))
        return *e;
    // The record may be absent, which leaves backup.network empty. If the key is there its value
    // must be an object, so a null is refused.
    if (const Json* network = Fields::find(*object, "network")) {
        backup.network.emplace();
        if (auto e = readNetwork(*network, *backup.network)) return *e;
    }
    return backup;
}

// Packs three bytes into a 24-bit number and cuts it into four 6-bit indexes, highest first. The
// bytes 4D 61 6E give 19, 22, 5 and 46, which is "TWFu".
std::string base64(ByteView bytes) {
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for an input of fewer than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kBase64[(n >> shift) & 0x3F];
    }
    // One byte is left: its 8 bits need two letters, the second ending in four zero bits, and "=="
    // fills the group. 4D alone gives "TQ==".
    if (i + 1 == bytes.size()) {
        const std::uint32_t n = bytes[i] << 16;
        out += kBase64[(n >> 18) & 0x3F];
        out += kBase64[(n >> 12) & 0x3F];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes are left: 16 bits need three letters, the last ending in two zero bits, and
        // one '=' fills the group. 4D 61 gives "TWE=".
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kBase64[(n >> 18) & 0x3F];
        out += kBase64[(n >> 12) & 0x3F];
        out += kBase64[(n >> 6) & 0x3F];
        out += '=';
    }
    return out;
}

// Strict decoder: spaces, line breaks and missing padding are all refused. Empty text is accepted
// and gives empty bytes. "TR==" passes the loop as the byte 4D but is refused at the end, since 4D
// encodes as "TQ==".
std::optional<Bytes> fromBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t n = 0;
        int pad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            std::uint32_t v = 0;
            if (c == '=') {
                // Padding only at the very end, and at most two.
                if (i + 4 != text.size() || j < 2) return std::nullopt;
                ++pad;
            } else {
                // A letter after padding, as in "TQ=A", is refused.
                if (pad > 0) return std::nullopt;
                // The length of 64 leaves out the terminating zero of kBase64, so a zero character
                // in the text is not found as a 65th letter.
                const char* at = std::char_traits<char>::find(kBase64, 64, c);
                if (!at) return std::nullopt;
                v = static_cast<std::uint32_t>(at - kBase64);
            }
            // A '=' shifts in six zero bits, so `n` holds a full 24 bits after four characters and
            // the shifts below are the same for each group.
            n = (n << 6) | v;
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Each '=' takes one byte off the end of the group: "TWE=" yields two bytes and "TQ=="
        // one.
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    // Only the canonical spelling: a re-encoding must give the same text.
    if (base64(out) != text) return std::nullopt;
    return out;
}

}  // namespace tessaroute::backup
