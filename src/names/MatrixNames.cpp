/*
 * Checks, stores and looks up the names of the input and output ports. Names are kept in the
 * settings under a key made from the matrix's identity: its COM entry, its MAC or its address.
 * rememberMacAt() notes which MAC was met at an address, and namesKeyIn() uses that note to reach
 * the MAC's names when only the address is known. An empty name means the port has none, and an
 * empty key means that nothing is loaded or stored.
 */
#include "names/MatrixNames.h"

#include <cctype>
#include <cstdio>

#include "page/Settings.h"

namespace tessaroute {

namespace {

// Folds case byte by byte, so it does not treat a multi-byte letter as one character. The cast is
// needed because tolower() is undefined for negative char values.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Characters in well-formed UTF-8, or nothing when the bytes are not.
std::optional<std::size_t> utf8Length(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The number of bytes that must follow the lead byte; 9 marks a byte that cannot lead. C0
        // and C1 end in the 0x80 branch and are refused, as are stray continuation bytes.
        std::size_t extra = 0;
        if (lead >= 0xF0 && lead < 0xF8)
            extra = 3;
        else if (lead >= 0xE0)
            extra = lead < 0xF0 ? 2 : 9;
        else if (lead >= 0xC2)
            extra = 1;
        else if (lead >= 0x80)
            extra = 9;
        if (extra == 9) return std::nullopt;
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read beyond it.
        if (i + extra >= text.size() && extra > 0) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
        i += extra + 1;
    }
    return count;
}

// Escapes everything but letters, digits, dot and dash, so a slash cannot open another settings
// level: "COM 3" becomes "COM%203". The percent sign is escaped too, which keeps different texts
// apart.
std::string keyPart(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '-') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace

bool MatrixNames::empty() const {
    for (int i = 1; i <= kPorts; ++i)
        if (!input(i).empty() || !output(i).empty()) return false;
    return true;
}

std::string portLabel(bool input, int number) {
    // Inputs are shown by number and outputs by letter: output 3 is "output C".
    return input ? "input " + std::to_string(number)
                 : std::string("output ") + static_cast<char>('A' + number - 1);
}

// Nothing returned means the name may be used, and an empty name may. Otherwise the text is the
// end of a sentence that namesProblem() begins with the port's label.
std::optional<std::string> nameProblem(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const auto length = utf8Length(name);
    if (!length) return "is not text";
    // The limit counts characters, not bytes: 24 two-byte letters take 48 bytes and still pass.
    if (*length > MatrixNames::kMaxLength) return "is longer than 24 characters";
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "holds a control character";
    if (name.front() == ' ' || name.back() == ' ') return "begins or ends with a blank";
    // The command line would take it for an option.
    if (name.front() == '-') return "begins with a dash";
    // portNamed() tries a single character as a port number or letter before it looks at names, so
    // such a name could be mistaken for another port.
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= '1' && c <= '8') || (c >= 'A' && c <= 'H')) return "is a port number or letter";
    }
    return std::nullopt;
}

std::optional<std::string> namesProblem(const MatrixNames& names) {
    // Repeats are looked for within one side only; an input and an output may share a name. Each
    // name is compared with the earlier ones, so the later port is the one reported.
    for (const bool input : {true, false}) {
        const auto& side = input ? names.inputs : names.outputs;
        for (int i = 1; i <= MatrixNames::kPorts; ++i) {
            const std::string& name = side[static_cast<std::size_t>(i - 1)];
            if (const auto problem = nameProblem(name))
                return "The name of " + portLabel(input, i) + " " + *problem + ".";
            for (int j = 1; j < i && !name.empty(); ++j)
                if (lowered(side[static_cast<std::size_t>(j - 1)]) == lowered(name))
                    return "The name of " + portLabel(input, i) + " is already the name of " +
                           portLabel(input, j) + ".";
        }
    }
    return std::nullopt;
}

std::string namesKey(const MatrixIdentity& identity) {
    const std::string group = stored::kNamesGroup;
    if (!identity.tcp)
        return identity.comEntry.empty() ? std::string() : group + "/com-" + keyPart(identity.comEntry);
    // The MAC comes before the address, so the names stay with the device when its address
    // changes. It is lowered so that its spelling does not make a second key.
    if (!identity.mac.empty()) return group + "/mac-" + keyPart(lowered(identity.mac));
    return identity.address.empty() ? std::string() : group + "/ip-" + keyPart(identity.address);
}

namespace {

bool isMacText(const std::string& text) {
    if (text.size() != 12) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

std::string addressKey(const std::string& address) {
    // The empty MAC makes namesKey() choose the address form.
    return namesKey({"", true, address, ""});
}

}  // namespace

std::string namesKeyIn(const Settings& settings, const MatrixIdentity& identity) {
    // The remembered MAC is consulted only for a TCP matrix with an address and no MAC of its own.
    if (!identity.tcp || !identity.mac.empty() || identity.address.empty()) return namesKey(identity);
    const auto seen = settings.value(stored::macSeenKey(addressKey(identity.address)));
    // A kept value that is not twelve hexadecimal digits is ignored, and the names stay under the
    // address.
    if (!seen || !isMacText(*seen)) return namesKey(identity);
    return namesKey({*seen, true, identity.address, ""});
}

void rememberMacAt(Settings& settings, const std::string& address, const std::string& mac) {
    if (address.empty() || !isMacText(mac)) return;
    const std::string key = stored::macSeenKey(addressKey(address));
    // A setting that does not exist yet also compares unequal, so the first sighting is written;
    // an unchanged MAC causes no write.
    if (settings.value(key) != lowered(mac)) settings.setValue(key, lowered(mac));
}

MatrixNames loadNames(const Settings& settings, const std::string& key) {
    MatrixNames names;
    if (key.empty()) return names;
    for (const bool input : {true, false}) {
        auto& side = input ? names.inputs : names.outputs;
        for (int i = 1; i <= MatrixNames::kPorts; ++i) {
            auto& slot = side[static_cast<std::size_t>(i - 1)];
            slot = settings.value(stored::portNameKey(key, input, i)).value_or("");
            // Stored texts pass the same check as entered ones, and one that fails counts as no
            // name.
            if (nameProblem(slot)) slot.clear();
            // A repeat keeps the first.
            for (int j = 1; j < i && !slot.empty(); ++j)
                if (lowered(side[static_cast<std::size_t>(j - 1)]) == lowered(slot)) slot.clear();
        }
    }
    return names;
}

void storeNames(Settings& settings, const std::string& key, const MatrixNames& names) {
    if (key.empty()) return;
    for (int i = 1; i <= MatrixNames::kPorts; ++i) {
        // Empty names are written too, so clearing a name replaces the one stored before.
        settings.setValue(stored::portNameKey(key, true, i), names.input(i));
        settings.setValue(stored::portNameKey(key, false, i), names.output(i));
    }
}

}  // namespace tessaroute

namespace tessaroute {

std::string inputCaption(const MatrixNames& names, int input) {
    if (input < 1 || input > MatrixNames::kPorts || names.input(input).empty()) return {};
    return "Input " + std::to_string(input) + ": " + names.input(input);
}

// Only a display of one digit from 1 to 8 is translated: "2" with input 2 named "Camera" gives
// "Camera (input 2)". Anything else comes back unchanged.
std::string routeCaption(const MatrixNames& names, const std::string& display) {
    if (display.size() != 1 || display[0] < '1' || display[0] > '8') return display;
    const int input = display[0] - '0';
    if (names.input(input).empty()) return display;
    return names.input(input) + " (input " + display + ")";
}

// The leading blank lets a caller append the result directly; a port without a name adds nothing.
std::string outputSuffix(const MatrixNames& names, int output) {
    if (output < 1 || output > MatrixNames::kPorts || names.output(output).empty()) return {};
    return " " + names.output(output);
}

}  // namespace tessaroute

namespace tessaroute {

std::optional<int> portNamed(const MatrixNames& names, bool input, const std::string& word) {
    if (word.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (c >= '1' && c <= '8') return c - '0';
        // "b" means output 2, but for an input a letter is no port and goes on to the name search.
        if (!input && c >= 'A' && c <= 'H') return c - 'A' + 1;
    }
    // An empty word would otherwise match the first port without a name.
    if (word.empty()) return std::nullopt;
    const auto& side = input ? names.inputs : names.outputs;
    for (int i = 1; i <= MatrixNames::kPorts; ++i)
        if (lowered(side[static_cast<std::size_t>(i - 1)]) == lowered(word)) return i;
    return std::nullopt;
}

}  // namespace tessaroute
