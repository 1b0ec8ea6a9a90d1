#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include "link/DiscoverySocket.h"

namespace tessaroute {

// The broadcast target: TESSAROUTE_BROADCAST, or 255.255.255.255 when unset or not an IPv4 address.
QHostAddress broadcastTarget();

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
    unsigned generation_ = 0;
};

}  // namespace tessaroute
