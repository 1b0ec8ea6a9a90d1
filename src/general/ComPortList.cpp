/*
 * Rebuilds the list of COM ports from a probe and carries the selection over by name, since
 * indexes shift as ports come and go. Selecting moves only the selection; the number follows when
 * choose runs, and each probe overwrites it again.
 */
#include "general/ComPortList.h"

#include <algorithm>
#include <iterator>

namespace tessaroute {

bool ComPortList::probe() {
    // Copied before entries_ is replaced. With nothing selected the empty name matches no entry,
    // so the first port found becomes the selection.
    const std::string selected =
        selection_ >= 0 ? entries_[static_cast<std::size_t>(selection_)].name : std::string();
    std::vector<Entry> found;
    for (const PortInfo& info : probe_.presentPorts()) {
        if (info.number < PortProbe::kFirstPort || info.number > PortProbe::kLastPort) continue;
        found.push_back(
            {"COM" + std::to_string(info.number), info.number, info.devicePath, info.description});
    }
    // By number, as text would put COM10 before COM2; a fixed order also keeps the comparison
    // below independent of the probe's.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    const bool listChanged = found != entries_;
    const int oldSelection = selection_;
    const int oldNumber = number_;
    entries_ = std::move(found);
    selection_ = indexOf(selected).value_or(entries_.empty() ? -1 : 0);
    // The probe walks COM1..COM19 and ends on the last.
    number_ = PortProbe::kLastPort;
    return listChanged || selection_ != oldSelection || number_ != oldNumber;
}

bool ComPortList::select(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return false;
    selection_ = index;
    return true;
}

std::optional<int> ComPortList::indexOf(const std::string& name) const {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (found == entries_.end()) return std::nullopt;
    return static_cast<int>(std::distance(entries_.begin(), found));
}

int ComPortList::choose() {
    if (selection_ >= 0) number_ = entries_[static_cast<std::size_t>(selection_)].number;
    return number_;
}

}  // namespace tessaroute
