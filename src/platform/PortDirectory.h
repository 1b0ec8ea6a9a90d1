#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/SerialPort.h"

namespace tessaroute {

// Where "COMn" lives on this machine. With TESSAROUTE_PORT_DIR set, COMn is the entry DIR/COMn
// (a symlink to a device or a pseudo-terminal). Otherwise, on Linux:
//   COM1-COM4  = /dev/ttyS0-3 (only where the kernel found a UART)
//   COM5-COM12 = /dev/ttyUSB0-7
//   COM13-COM19 = /dev/ttyACM0-6
// On Windows COMn is the port's own name.
class PortDirectory : public PortProbe {
  public:
    static QString portName(int number);  // "COM3"
    static QString devicePath(int number);
    // The device the path finally names, so that one device has one lock; empty when absent.
    static QString canonicalDevice(int number);
    // The COM entry that leads to the same device as `path`, as the port list names it; nothing for
    // an empty path or one no entry leads to.
    static std::optional<int> entryOf(const std::string& path);

    // Present and usable, told from the file system without opening any device.
    std::vector<PortInfo> presentPorts() override;
    static std::optional<PortInfo> probe(int number);

  private:
    // What earlier passes learnt, so that a pass over unchanged entries costs a stat each, twice a
    // second: the port directory's listing while its modification time stays, and the device each
    // entry resolved to while it names the same node.
    struct Listing {
        std::int64_t modifiedNs = -1;
        std::vector<int> numbers;
    };
    struct Resolved {
        std::uint64_t node = 0;
        std::uint64_t fileSystem = 0;
        QString device;
    };
    std::optional<PortInfo> probeKnown(int number);
    const std::vector<int>& listed(const QString& dir);

    Listing listing_;
    std::map<int, Resolved> resolved_;
};

}  // namespace tessaroute
