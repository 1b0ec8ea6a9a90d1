#include "platform/QtDiscoverySocket.h"

#include <QNetworkDatagram>

namespace tessaroute {

QtDiscoverySocket::QtDiscoverySocket() = default;

QtDiscoverySocket::~QtDiscoverySocket() {
    close();
}

void QtDiscoverySocket::close() {
    if (!socket_) return;
    ++generation_;
    socket_->disconnect(this);
    socket_->close();
    socket_->deleteLater();
    socket_ = nullptr;
}

bool QtDiscoverySocket::bind(std::uint16_t port) {
    close();
    auto* socket = new QUdpSocket(this);
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete socket;
        return false;
    }
    socket_ = socket;
    const unsigned generation = ++generation_;
    connect(socket, &QUdpSocket::readyRead, this, [this, generation] {
        // One read event per datagram waiting, as the socket notification would give, all of
        // them inside readyRead: a readyRead that finds its datagram already taken leaves the
        // socket waiting for a read that never comes, and it never notifies again.
        while (generation == generation_ && socket_ && socket_->hasPendingDatagrams()) {
            const unsigned reads = reads_;
            readable();
            if (reads_ == reads) break;  // the handler took nothing; Qt notifies again
        }
    });
    return true;
}

bool QtDiscoverySocket::broadcast(ByteView datagram, std::uint16_t port) {
    if (!socket_) return false;
    const QByteArray data(reinterpret_cast<const char*>(datagram.data()),
                          static_cast<qsizetype>(datagram.size()));
    return socket_->writeDatagram(data, broadcastTarget(), port) == data.size();
}

Bytes QtDiscoverySocket::read(std::size_t maxBytes) {
    if (!socket_ || !socket_->hasPendingDatagrams()) return {};
    ++reads_;
    const QNetworkDatagram datagram = socket_->receiveDatagram(static_cast<qint64>(maxBytes));
    const QByteArray data = datagram.data();
    return Bytes(data.begin(), data.end());
}

}  // namespace tessaroute
