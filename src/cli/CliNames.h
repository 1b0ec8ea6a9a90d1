#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/CliCommandLine.h"
#include "cli/CliOutput.h"
#include "names/MatrixNames.h"

namespace tessaroute::cli {

// The matrix a link reaches, as the program keys its names: --tcp by the address (which the
// settings may lead on to the MAC a search saw there), --serial by its COM entry, a device path by
// the entry that leads to it (`pathEntry`, nothing when none does).
MatrixIdentity linkIdentity(const LinkChoice& link, std::optional<int> pathEntry);

// A port by number (`byNumber`: what the word reads as without names, if anything) or by its name,
// ignoring case. Why not, naming the word, when it names no port of the side or two of them;
// `expected` is what the command takes without names ("1 to 8").
std::variant<std::string, int> namedPort(const MatrixNames& names, bool input, const std::string& word,
                                         std::optional<int> byNumber, const std::string& expected);

// "3 (Laptop)" for a named port; the number alone otherwise, as scripts read it.
std::string withName(const std::string& number, const std::string& name);
// The name as a field of its own; an unnamed port's result keeps the fields it had.
void addName(Result& result, const char* key, const std::string& name);

}  // namespace tessaroute::cli
