#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QSerialPort>
#include <memory>

#include "link/SerialPort.h"

Q_DECLARE_LOGGING_CATEGORY(lcSerial)

namespace tessaroute {

// SerialPort on QSerialPort. Reads on the event loop, so bytes reach the owner on the UI thread.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    // The device of a port number; the port directory's unless told otherwise.
    using DeviceOf = std::function<QString(int portNumber)>;
    // Every port number opens the device `path` leads to; an empty path leaves the port directory's.
    static DeviceOf fixedDevice(const std::string& path);

    explicit QtSerialPort(DeviceOf deviceOf = {});
    ~QtSerialPort() override;

    bool open(int portNumber, const SerialSettings& settings) override;
    void write(ByteView bytes) override;
    void shutDown() override;
    bool isOpen() const override { return port_ && port_->isOpen(); }
    int portNumber() const override { return portNumber_; }
    std::string failureText() const override { return failure_; }

  private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    DeviceOf deviceOf_;
    std::string failure_;
    std::unique_ptr<QSerialPort> port_;
    int portNumber_ = 0;
    // Bumped on every open and close so that a delivery loop notices its port went away.
    unsigned generation_ = 0;
    // Bytes that had arrived when the last frame went out: stale, dropped as they are read.
    qint64 staleBytes_ = 0;
};

class QtSerialPortFactory : public SerialPortFactory {
  public:
    // Every port made here reports hard failures to `onFailure`, posted to the event loop.
    explicit QtSerialPortFactory(std::function<void()> onFailure, QtSerialPort::DeviceOf deviceOf = {})
        : onFailure_(std::move(onFailure)), deviceOf_(std::move(deviceOf)) {}
    std::unique_ptr<SerialPort> create() override;

  private:
    std::function<void()> onFailure_;
    QtSerialPort::DeviceOf deviceOf_;
};

}  // namespace tessaroute
