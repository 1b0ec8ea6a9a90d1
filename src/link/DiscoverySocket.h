#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

// The program's one UDP socket, used by the matrix search and the network configuration.
class DiscoverySocket {
  public:
    using ReadHandler = std::function<void()>;

    virtual ~DiscoverySocket() = default;
    virtual void close() = 0;
    // Closes, then binds afresh to 0.0.0.0:port with address sharing and broadcast enabled.
    virtual bool bind(std::uint16_t port) = 0;
    // Sends to the broadcast target (a setting; 255.255.255.255 in production).
    virtual bool broadcast(ByteView datagram, std::uint16_t port) = 0;
    // Up to `maxBytes` of the next pending datagram; empty when none.
    virtual Bytes read(std::size_t maxBytes = 1024) = 0;
    virtual bool isBound() const = 0;
    // Read events go to this handler until another is set.
    void setReadHandler(ReadHandler handler) { readHandler_ = std::move(handler); }

  protected:
    void readable() {
        if (readHandler_) readHandler_();
    }

  private:
    ReadHandler readHandler_;
};

}  // namespace tessaroute
