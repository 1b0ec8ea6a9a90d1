#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "link/TcpLink.h"

Q_DECLARE_LOGGING_CATEGORY(lcTcp)

namespace tessaroute {

// TcpLink on QTcpSocket: every connect makes a fresh socket bound to one client.
class QtTcpLink : public QObject, public TcpLink {
    Q_OBJECT
  public:
    QtTcpLink();
    ~QtTcpLink() override;

    void connectFor(TcpClient* client, const std::string& address, std::uint16_t port) override;
    void disconnect() override;
    void send(ByteView bytes) override;
    Bytes read(std::size_t maxBytes = kReadSize) override;
    TcpClient* client() const override { return client_; }
    std::string failureText() const override { return failure_; }

  private:
    void dropSocket();
    void deliver(unsigned generation, SocketEvent event, int error);

    QTcpSocket* socket_ = nullptr;
    std::string failure_;
    TcpClient* client_ = nullptr;
    bool connected_ = false;
    // The failure seen on the open connection, told with its close (0: the peer closed it).
    int closeError_ = 0;
    unsigned generation_ = 0;
};

}  // namespace tessaroute
