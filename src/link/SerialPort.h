#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Bytes.h"

namespace tessaroute {

struct SerialSettings {
    int baud = 115200;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    bool operator==(const SerialSettings&) const = default;
};

// One page's COM port. Received bytes reach the byte handler one at a time, in order, on the UI
// thread; a hard failure while open closes the port and reaches the failure handler once.
class SerialPort {
  public:
    using ByteHandler = std::function<void(std::uint8_t byte, int portNumber)>;
    using FailureHandler = std::function<void()>;

    virtual ~SerialPort() = default;
    // Closes whatever port this object held, then opens port `portNumber` (1..19).
    virtual bool open(int portNumber, const SerialSettings& settings) = 0;
    // Drops the input that arrived before it (never output not yet sent), then sends the bytes; a
    // failed write is abandoned without a report.
    virtual void write(ByteView bytes) = 0;
    virtual void shutDown() = 0;
    virtual bool isOpen() const = 0;
    virtual int portNumber() const = 0;
    // The device and the system's reason of the last failure to open or keep the port ("" if none).
    virtual std::string failureText() const { return {}; }

    void setByteHandler(ByteHandler handler) { byteHandler_ = std::move(handler); }
    void setFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }

  protected:
    void deliverByte(std::uint8_t byte, int portNumber) {
        if (byteHandler_) byteHandler_(byte, portNumber);
    }
    void reportFailure() {
        if (failureHandler_) failureHandler_();
    }

  private:
    ByteHandler byteHandler_;
    FailureHandler failureHandler_;
};

// Makes the pages' ports; all of them report failures to the same place.
class SerialPortFactory {
  public:
    virtual ~SerialPortFactory() = default;
    virtual std::unique_ptr<SerialPort> create() = 0;
};

// Which COM entries exist and can be used, told without opening them.
struct PortInfo {
    int number = 0;          // 1..19
    std::string devicePath;  // what "COMn" stands for on this machine
    std::string description;
};

class PortProbe {
  public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 19;
    virtual ~PortProbe() = default;
    virtual std::vector<PortInfo> presentPorts() = 0;
};

}  // namespace tessaroute
