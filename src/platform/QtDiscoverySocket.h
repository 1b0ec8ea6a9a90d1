/*
 * Qt UDP socket for discovery, where close() and bind() retire the previous socket's read loop.
 */
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include "link/DiscoverySocket.h"
#include "platform/BroadcastTarget.h"

namespace tessaroute {

class QtDiscoverySocket : public QObject, public DiscoverySocket {
    Q_OBJECT
  public:
    QtDiscoverySocket();
    ~QtDiscoverySocket() override;

    void close() override;
    bool bind(std::uint16_t port) override;
    bool broadcast(ByteView datagram, std::uint16_t port) override;
    Bytes read(std::size_t maxBytes = 1024) override;
    bool isBound() const override { return socket_ != nullptr; }

  private:
    QUdpSocket* socket_ = nullptr;
    // Changes on each close or successful bind, so a loop begun for an older socket stops.
    unsigned generation_ = 0;
    // Unchanged after readable() means no datagram was taken.
    unsigned reads_ = 0;
};

}  // namespace tessaroute
