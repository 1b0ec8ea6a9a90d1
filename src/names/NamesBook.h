#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "names/MatrixNames.h"

namespace tessaroute {

class Settings;
struct LinkState;

// The names of the matrix the program talks to now, kept in the settings under its key. Pages,
// the console and the dialog read them here and hear when they change.
class NamesBook {
  public:
    using Identify = std::function<MatrixIdentity()>;

    // Holds no names until the first refresh(), so `identify` may look at what is built later.
    NamesBook(Settings& settings, Identify identify);

    // Looks the matrix up again (another address, port or search result); listeners hear of a change.
    void refresh();
    const MatrixNames& names() const { return names_; }
    // Empty when nothing tells the matrix apart yet.
    const std::string& key() const { return key_; }
    // Stores `names` for the current matrix, or says why not; nothing changes then.
    std::optional<std::string> store(const MatrixNames& names);
    void onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

    // The matrix `fromMac` now answers as `toMac` (a network configuration it confirmed): its names
    // move with it, and the search's stale selection keeps finding them until the next search.
    void moveMac(const std::string& fromMac, const std::string& toMac);

  private:
    void tell();
    // A matrix found at an address it was named under before the search takes those names over.
    void adoptAddressNames(const MatrixIdentity& identity);

    Settings& settings_;
    Identify identify_;
    std::string key_;
    MatrixNames names_;
    std::map<std::string, std::string> movedMacs_;  // names group of the MAC before -> MAC after
    std::vector<std::function<void()>> listeners_;
};

// The identity the shared link state and the search give.
MatrixIdentity identityOf(const LinkState& state, const std::string& selectedMac);

}  // namespace tessaroute
