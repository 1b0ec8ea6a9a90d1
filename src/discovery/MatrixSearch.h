#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveryBuffer.h"
#include "link/DiscoverySocket.h"
#include "link/TracePane.h"

namespace tessaroute {

// The UDP search for matrices: the request, the answers and the MAC addresses of those found.
class MatrixSearch {
  public:
    static constexpr std::uint16_t kPort = 30600;
    // More matrices than any one network segment holds in practice.
    static constexpr std::size_t kMaxFound = 64;

    explicit MatrixSearch(DiscoverySocket& socket) : socket_(socket) {}

    // Forgets the matrices found, rebinds the socket (read events go to `onReadable`) and
    // broadcasts the request. False when the socket cannot be bound.
    bool start(std::function<void()> onReadable);

    // One read event: the datagram goes into the buffer and, byte by byte, into the received
    // trace. Returns the matrix an evaluation found; its MAC is then in the found list, and the
    // selection is left as it was. A matrix already found (same MAC and address) is not returned
    // again, nor any past kMaxFound.
    std::optional<DiscoveryAnswer> read(TracePane& trace);

    // The matrix at `index` of the found list becomes the selected one (none when out of range).
    void select(int index);
    void clearSelection() { selectedMac_.clear(); }

    const std::vector<std::string>& foundMacs() const { return found_; }
    const std::string& selectedMac() const { return selectedMac_; }
    const DiscoveryBuffer& buffer() const { return buffer_; }

  private:
    DiscoverySocket& socket_;
    DiscoveryBuffer buffer_;
    std::vector<std::string> found_;
    std::vector<std::string> foundIps_;
    std::string selectedMac_;
};

}  // namespace tessaroute
