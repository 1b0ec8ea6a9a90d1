#include "names/NamesBook.h"

#include "link/LinkState.h"
#include "page/Settings.h"

namespace tessaroute {

NamesBook::NamesBook(Settings& settings, Identify identify)
    : settings_(settings), identify_(std::move(identify)) {}

void NamesBook::refresh() {
    const std::string key = namesKey(identify_());
    MatrixNames names = loadNames(settings_, key);
    const bool changed = names != names_;
    key_ = key;
    names_ = std::move(names);
    if (changed) tell();
}

std::optional<std::string> NamesBook::store(const MatrixNames& names) {
    refresh();
    if (key_.empty()) return "No matrix is chosen yet: type its address or choose its COM port first.";
    if (auto problem = namesProblem(names)) return problem;
    storeNames(settings_, key_, names);
    const bool changed = names != names_;
    names_ = names;
    if (changed) tell();
    return std::nullopt;
}

void NamesBook::tell() {
    for (const auto& listener : listeners_) listener();
}

MatrixIdentity identityOf(const LinkState& state, const std::string& selectedMac) {
    MatrixIdentity identity;
    identity.mac = selectedMac;
    identity.tcp = state.tcp();
    identity.address = state.matrixAddress;
    if (state.comPortNumber > 0) identity.comEntry = "COM" + std::to_string(state.comPortNumber);
    return identity;
}

}  // namespace tessaroute
