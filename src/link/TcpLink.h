#pragma once

#include <cstdint>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

enum class SocketEvent { Read = 1, Write = 2, Accept = 8, Connect = 16, Close = 32 };
// A Close event's error is 0 when the peer closed the connection, otherwise the failure's code.

// Receives the socket's events while the TCP link is bound to it (one page at a time).
class TcpClient {
  public:
    virtual ~TcpClient() = default;
    virtual void onSocketEvent(SocketEvent event, int error) = 0;
};

// The one process-wide stream socket to the matrix.
class TcpLink {
  public:
    static constexpr std::uint16_t kMatrixPort = 8000;
    static constexpr std::size_t kReadSize = 1024;

    virtual ~TcpLink() = default;
    // Closes the current socket and connects a fresh one for `client`; the outcome arrives later
    // as a Connect event (error 0 on success).
    virtual void connectFor(TcpClient* client, const std::string& address, std::uint16_t port) = 0;
    // Closes the socket; no event follows.
    virtual void disconnect() = 0;
    // Sends on whatever socket there is; failures go unnoticed.
    virtual void send(ByteView bytes) = 0;
    virtual Bytes read(std::size_t maxBytes = kReadSize) = 0;
    virtual TcpClient* client() const = 0;
    // The system's reason of the last failure to connect or of the last lost connection.
    virtual std::string failureText() const { return {}; }
};

}  // namespace tessaroute
