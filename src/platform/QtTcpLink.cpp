/*
 * Runs one TCP connection at a time for a client and hands it connect, read and close events
 * through one method, deliver(). Each connectFor drops the old socket and raises generation_; the
 * socket's handlers carry the number they were made with, so events of an earlier connection are
 * discarded. connected_ decides whether an error is told as a failed connect or kept in
 * closeError_ for the close that follows. The client pulls its bytes with read() when told to.
 */
#include "platform/QtTcpLink.h"

#include <QHostAddress>

// Debug output only when asked for (QT_LOGGING_RULES): the program is silent by default.
Q_LOGGING_CATEGORY(lcTcp, "tessaroute.tcp", QtInfoMsg)

namespace tessaroute {

QtTcpLink::QtTcpLink() = default;

QtTcpLink::~QtTcpLink() {
    dropSocket();
}

void QtTcpLink::dropSocket() {
    if (!socket_) return;
    // Signals are cut first, since abort() would emit disconnected and reach the client as a
    // close; deleteLater lets this run from inside one of the socket's own signals.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
    connected_ = false;
}

void QtTcpLink::connectFor(TcpClient* client, const std::string& address, std::uint16_t port) {
    dropSocket();
    client_ = client;
    auto* socket = new QTcpSocket(this);
    socket_ = socket;
    const unsigned generation = ++generation_;
    connect(socket, &QTcpSocket::connected, this, [this, generation] {
        connected_ = true;
        closeError_ = 0;
        deliver(generation, SocketEvent::Connect, 0);
    });
    connect(socket, &QTcpSocket::readyRead, this,
            [this, generation] { deliver(generation, SocketEvent::Read, 0); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket, generation](QAbstractSocket::SocketError error) {
                qCDebug(lcTcp) << "socket error" << error << socket->errorString();
                if (generation == generation_) failure_ = socket->errorString().toStdString();
                if (!connected_) {
                    // Error codes are shifted by one because ConnectionRefusedError is 0, which
                    // would read as success: refused gives 1.
                    deliver(generation, SocketEvent::Connect, static_cast<int>(error) + 1);
                } else if (error != QAbstractSocket::RemoteHostClosedError && generation == generation_) {
                    closeError_ = static_cast<int>(error) + 1;
                }
            });
    connect(socket, &QTcpSocket::disconnected, this, [this, generation] {
        if (!connected_) return;
        connected_ = false;
        deliver(generation, SocketEvent::Close, closeError_);
    });

    const QHostAddress host(QString::fromStdString(address));
    if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol) {
        // Only dotted IPv4 addresses are used; never a name lookup.
        failure_ = "not a dotted IPv4 address";
        // Queued so that the client hears of the failure after connectFor has returned, not from
        // inside it.
        QMetaObject::invokeMethod(
            this, [this, generation] { deliver(generation, SocketEvent::Connect, -1); },
            Qt::QueuedConnection);
        return;
    }
    socket->connectToHost(host, port);
}

void QtTcpLink::deliver(unsigned generation, SocketEvent event, int error) {
    if (generation != generation_ || !socket_ || !client_) return;  // an old socket's late event
    client_->onSocketEvent(event, error);
    // Like a socket notification, a read event comes again while data is left unread.
    if (event == SocketEvent::Read && generation == generation_ && socket_ && socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // Asked again because the client may have read the rest or dropped the connection
                // before this queued call runs.
                if (generation == generation_ && socket_ && socket_->bytesAvailable() > 0)
                    deliver(generation, SocketEvent::Read, 0);
            },
            Qt::QueuedConnection);
}

void QtTcpLink::disconnect() {
    dropSocket();
}

void QtTcpLink::send(ByteView bytes) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    socket_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

Bytes QtTcpLink::read(std::size_t maxBytes) {
    if (!socket_) return {};
    const QByteArray data = socket_->read(static_cast<qint64>(maxBytes));
    return Bytes(data.begin(), data.end());
}

}  // namespace tessaroute
