#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/SerialPort.h"

namespace tessaroute {

// The COM side of the "General" page's connection: the ports the probe finds, the one the
// operator chose, and the number "Connect" opens.
class ComPortList {
  public:
    struct Entry {
        std::string name;  // "COM3"
        int number = 0;
        std::string devicePath;
        std::string description;
        bool operator==(const Entry&) const = default;
    };

    explicit ComPortList(PortProbe& probe) : probe_(probe) {}

    // Probes again: exactly the ports found, the selected one still selected while present, else
    // the first. Whether the list, its selection or the number changed.
    bool probe();
    // False when `index` names no entry.
    bool select(int index);
    // The entry named `name` ("COM3"), if listed.
    std::optional<int> indexOf(const std::string& name) const;
    // The port "Connect" opens: the selected entry's, else the number last used.
    int choose();

    const std::vector<Entry>& entries() const { return entries_; }
    int selection() const { return selection_; }
    int number() const { return number_; }

  private:
    PortProbe& probe_;
    std::vector<Entry> entries_;
    int selection_ = -1;
    int number_ = 0;
};

}  // namespace tessaroute
