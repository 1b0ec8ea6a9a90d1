/*
 * Connects port names with the command line: it finds the identity under which a link's names are
 * kept, turns a word into a port, and adds names to results. A word is tried both as a number and
 * as a name, and a conflict between the two is an error, not a silent choice.
 */
#include "cli/CliNames.h"

#include <algorithm>

#include "link/LinkState.h"
#include "names/NamesBook.h"

namespace tessaroute::cli {

namespace {

// The port whose name the word is; a port number is not a name here.
std::optional<int> nameOnly(const MatrixNames& names, bool input, const std::string& word) {
    // The lookup may also answer to a number, so the port's own name is compared again: "3" passes
    // only if the port found is really named "3".
    const auto port = portNamed(names, input, word);
    if (!port || lower(input ? names.input(*port) : names.output(*port)) != lower(word)) return std::nullopt;
    return port;
}

}  // namespace

MatrixIdentity linkIdentity(const LinkChoice& link, std::optional<int> pathEntry) {
    // The link state the program would have for the same choice.
    LinkState state;
    state.mode = link.kind == LinkChoice::Kind::Tcp ? LinkMode::Tcp : LinkMode::Serial;
    state.matrixAddress = link.address;
    if (link.kind == LinkChoice::Kind::Serial)
        state.comPortNumber = link.devicePath.empty() ? link.portNumber : pathEntry.value_or(0);
    return identityOf(state, {});
}

std::variant<std::string, int> namedPort(const MatrixNames& names, bool input, const std::string& word,
                                         std::optional<int> byNumber, const std::string& expected) {
    const std::string side = input ? "input" : "output";
    const auto byName = nameOnly(names, input, word);
    // With input 5 named "2", the word "2" is refused; if input 2 itself bears that name, both
    // readings agree and it passes.
    if (byNumber && byName && *byName != *byNumber)
        return side + " " + word + " is ambiguous: it is also the name of " + portLabel(input, *byName);
    if (byNumber) return *byNumber;
    if (byName) return *byName;
    std::string why = side + " " + word + " is not " + expected;
    const auto& own = input ? names.inputs : names.outputs;
    if (std::any_of(own.begin(), own.end(), [](const std::string& name) { return !name.empty(); }))
        why += " or the name of an " + side;
    // Helps a user who has mixed up the two sides.
    if (const auto other = nameOnly(names, !input, word))
        why += " (" + word + " is the name of " + portLabel(!input, *other) + ")";
    return why;
}

std::string withName(const std::string& number, const std::string& name) {
    return name.empty() ? number : number + " (" + name + ")";
}

void addName(Result& result, const char* key, const std::string& name) {
    if (!name.empty()) result.fields.emplace_back(key, name);
}

}  // namespace tessaroute::cli
