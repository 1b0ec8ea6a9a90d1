#pragma once

#include <QString>
#include <optional>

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

    // Present and usable, told from the file system without opening any device.
    std::vector<PortInfo> presentPorts() override;
    static std::optional<PortInfo> probe(int number);
};

}  // namespace tessaroute
