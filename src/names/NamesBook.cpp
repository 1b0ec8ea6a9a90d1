#include "names/NamesBook.h"

#include "link/LinkState.h"
#include "page/Settings.h"

namespace tessaroute {

NamesBook::NamesBook(Settings& settings, Identify identify)
    : settings_(settings), identify_(std::move(identify)) {}

namespace {

// The names group of a MAC, which also spells the MAC one way whatever its case.
std::string macKey(const std::string& mac) {
    return mac.empty() ? std::string() : namesKey({mac, true, "", ""});
}

// What was downloaded to the matrix goes where its names go: for each input that `to` holds
// nothing for, `from`'s record moves there.
void moveDownloads(Settings& settings, const std::string& from, const std::string& to) {
    for (int n = 1; n <= MatrixNames::kPorts; ++n) {
        const std::string source = stored::edidDownloadKey(from, n);
        if (settings.value(source).value_or("").empty() ||
            !settings.value(stored::edidDownloadKey(to, n)).value_or("").empty())
            continue;
        for (const char* part : stored::kEdidDownloadParts) {
            const std::string key = stored::edidDownloadKey(from, n, part);
            settings.setValue(stored::edidDownloadKey(to, n, part), settings.value(key).value_or(""));
            settings.setValue(key, "");
        }
    }
}

}  // namespace

void NamesBook::refresh() {
    MatrixIdentity identity = identify_();
    for (auto moved = movedMacs_.find(macKey(identity.mac)); moved != movedMacs_.end();
         moved = movedMacs_.find(macKey(identity.mac)))
        identity.mac = moved->second;
    if (identity.tcp && !identity.mac.empty() && !identity.address.empty()) adoptAddressNames(identity);
    const std::string key = namesKeyIn(settings_, identity);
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

void NamesBook::adoptAddressNames(const MatrixIdentity& identity) {
    rememberMacAt(settings_, identity.address, identity.mac);
    const std::string addressKey = namesKey({"", true, identity.address, ""});
    const std::string macKey = namesKey(identity);
    moveDownloads(settings_, addressKey, macKey);
    const MatrixNames typed = loadNames(settings_, addressKey);
    if (typed.empty()) return;
    // Names the matrix already has by its MAC win; the others stay where they were.
    if (!loadNames(settings_, macKey).empty()) return;
    storeNames(settings_, macKey, typed);
    // Left under the address they would name whatever matrix takes that address next.
    storeNames(settings_, addressKey, MatrixNames{});
}

void NamesBook::moveMac(const std::string& fromMac, const std::string& toMac) {
    const std::string from = macKey(fromMac);
    const std::string to = macKey(toMac);
    if (from.empty() || to.empty() || from == to) return;
    moveDownloads(settings_, from, to);
    const MatrixNames names = loadNames(settings_, from);
    if (!names.empty()) {
        storeNames(settings_, to, names);
        storeNames(settings_, from, MatrixNames{});
    }
    movedMacs_.erase(to);  // a MAC given back is the matrix's own again
    movedMacs_[from] = toMac;
    refresh();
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
