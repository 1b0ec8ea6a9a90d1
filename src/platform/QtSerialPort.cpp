#include "platform/QtSerialPort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

#include "platform/PortDirectory.h"

// Debug output only when asked for (QT_LOGGING_RULES): the program is silent by default.
Q_LOGGING_CATEGORY(lcSerial, "tessaroute.serial", QtInfoMsg)

namespace tessaroute {

namespace {

QSerialPort::Parity parityOf(char letter) {
    switch (letter) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

// What the device holds unread.
qint64 unreadInDevice(const QSerialPort& port) {
#ifdef Q_OS_UNIX
    int count = 0;
    if (::ioctl(static_cast<int>(port.handle()), FIONREAD, &count) < 0) return 0;
    return count;
#else
    (void)port;
    return 0;
#endif
}

}  // namespace

QtSerialPort::DeviceOf QtSerialPort::fixedDevice(const std::string& path) {
    if (path.empty()) return {};
    return [device = QString::fromStdString(path)](int) { return QFileInfo(device).canonicalFilePath(); };
}

QtSerialPort::QtSerialPort(DeviceOf deviceOf) : deviceOf_(std::move(deviceOf)) {
    if (!deviceOf_) deviceOf_ = &PortDirectory::canonicalDevice;
}

QtSerialPort::~QtSerialPort() {
    if (port_) {
        port_->disconnect(this);
        port_->close();
    }
}

bool QtSerialPort::open(int portNumber, const SerialSettings& settings) {
    shutDown();
    portNumber_ = portNumber;
    const QString device = deviceOf_(portNumber);
    if (device.isEmpty()) {
        failure_ = "no such device";
        return false;
    }

    auto port = std::make_unique<QSerialPort>(this);
    port->setPortName(device);
    port->setProperty("device", device);
    if (!port->open(QIODevice::ReadWrite)) {
        qCDebug(lcSerial) << "open" << device << "failed:" << port->errorString();
        failure_ = (device + ": " + port->errorString()).toStdString();
        return false;
    }
    // Line settings and RTS are best effort: a pseudo-terminal refuses the modem-line calls and the
    // port is still usable.
    const bool configured =
        port->setBaudRate(settings.baud) &&
        port->setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
        port->setParity(parityOf(settings.parity)) &&
        port->setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
        port->setFlowControl(QSerialPort::NoFlowControl) && port->setRequestToSend(true);
    if (!configured) qCDebug(lcSerial) << "settings on" << device << "incomplete:" << port->errorString();
    port->clearError();
    port->clear(QSerialPort::AllDirections);

    connect(port.get(), &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(port.get(), &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
    port_ = std::move(port);
    ++generation_;
    staleBytes_ = 0;
    return true;
}

void QtSerialPort::write(ByteView bytes) {
    if (!isOpen()) return;
    // What arrived before this frame answers none of it. It is dropped as it is read rather than
    // flushed from the device: a flush leaves a read already signalled for it with nothing to find,
    // which Qt reports as a failed port. Output still queued is an earlier frame of this same turn.
    port_->readAll();
    staleBytes_ = unreadInDevice(*port_);
    port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void QtSerialPort::shutDown() {
    if (!port_) return;
    ++generation_;
    port_->disconnect(this);
    port_->close();
    // The port may be closed from inside one of its own signals; as a child it is freed with us at
    // the latest.
    port_.release()->deleteLater();
}

void QtSerialPort::onReadyRead() {
    if (!isOpen()) return;
    QByteArray data = port_->readAll();
    const qint64 stale = std::min<qint64>(staleBytes_, data.size());
    data.remove(0, stale);
    staleBytes_ -= stale;
    const unsigned generation = generation_;
    const int number = portNumber_;
    for (char c : data) {
        deliverByte(static_cast<std::uint8_t>(c), number);
        if (generation != generation_) return;
    }
}

void QtSerialPort::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    if (!isOpen()) return;
    qCDebug(lcSerial) << "port" << portNumber_ << "failed:" << port_->errorString();
    failure_ = (port_->property("device").toString() + ": " + port_->errorString()).toStdString();
    // Close at once: a vanished pseudo-terminal peer otherwise reports ReadError in a tight loop.
    shutDown();
    reportFailure();
}

std::unique_ptr<SerialPort> QtSerialPortFactory::create() {
    auto port = std::make_unique<QtSerialPort>(deviceOf_);
    auto onFailure = onFailure_;
    port->setFailureHandler([onFailure] {
        // Posted, not run inside the port's error handler.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [onFailure] {
                if (onFailure) onFailure();
            },
            Qt::QueuedConnection);
    });
    return port;
}

}  // namespace tessaroute
