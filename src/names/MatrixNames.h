#pragma once

#include <array>
#include <optional>
#include <string>

namespace tessaroute {

class Settings;

// The names an installer gives the matrix's inputs (1..8) and outputs (A..H). The matrix stores
// none, so the program keeps them per matrix. Empty means no name.
struct MatrixNames {
    static constexpr int kPorts = 8;
    static constexpr std::size_t kMaxLength = 24;  // characters, not bytes

    std::array<std::string, kPorts> inputs;
    std::array<std::string, kPorts> outputs;

    // number 1..8
    const std::string& input(int number) const { return inputs.at(static_cast<std::size_t>(number - 1)); }
    const std::string& output(int number) const { return outputs.at(static_cast<std::size_t>(number - 1)); }
    bool empty() const;
    bool operator==(const MatrixNames&) const = default;
};

// "input 3", "output B": how messages and edits name a port.
std::string portLabel(bool input, int number);

// Why one name is refused, or nothing when it may be used. A bare 1..8 or A..H would make the
// command line guess between a number and a name.
std::optional<std::string> nameProblem(const std::string& name);

// The first problem of a whole set (a bad name, or a name used twice on one side), naming the port.
std::optional<std::string> namesProblem(const MatrixNames& names);

// Which matrix the names belong to. On TCP the MAC wins because a changed network configuration
// keeps the names with it; without one the typed address tells matrices apart. A serial link is
// its COM entry: the search says nothing of which matrix is on the port.
struct MatrixIdentity {
    std::string mac;       // from the search, 12 hex digits; empty when not known
    bool tcp = true;       // the link mode
    std::string address;   // typed IPv4 address
    std::string comEntry;  // "COM3"
};

// The settings group of one matrix's names ("names/mac-0011aabbccdd"), empty when nothing names
// the matrix.
std::string namesKey(const MatrixIdentity& identity);

// The same, with what the settings remember: a TCP matrix known only by its address is the one
// whose MAC a search last saw there. The command line knows no more than the address.
std::string namesKeyIn(const Settings& settings, const MatrixIdentity& identity);

// Remembers that a search saw the matrix `mac` at `address` (writes only a change).
void rememberMacAt(Settings& settings, const std::string& address, const std::string& mac);

// Stored names that no longer fit (too long, a number, a repeat) are dropped, not shown.
MatrixNames loadNames(const Settings& settings, const std::string& key);
void storeNames(Settings& settings, const std::string& key, const MatrixNames& names);

}  // namespace tessaroute

namespace tessaroute {

// What the pages show beside the numbers. Each is empty (or the bare number) without a name, so
// the texts stay as they were for an unnamed port.
// "Input 3: Laptop"
std::string inputCaption(const MatrixNames& names, int input);
// "Laptop (input 3)" for the route display's text "3"; other texts unchanged.
std::string routeCaption(const MatrixNames& names, const std::string& display);
// " Projector" to follow "OUTPUT B", or empty.
std::string outputSuffix(const MatrixNames& names, int output);

}  // namespace tessaroute

namespace tessaroute {

// The port a command-line word names: "3" (or "B"/"b" for an output) by number, else a port name,
// matched ignoring case. Nothing when the word names no port; names are unique per side, so a
// word never names two.
std::optional<int> portNamed(const MatrixNames& names, bool input, const std::string& word);

}  // namespace tessaroute
