#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/Bytes.h"
#include "sim/MatrixDevice.h"

namespace tessaroute::sim {

// The matrix's side of the network configuration on UDP 30601: it takes a record addressed to its
// MAC whose sum holds, applies it to the device's reported address and MAC, and broadcasts the
// record back with status 00.
class NetConfigModel {
  public:
    static constexpr std::size_t kSplitSize = 40;

    // The device's address and MAC are the ones it sets; its fault table says how it misbehaves.
    explicit NetConfigModel(MatrixDevice& device) : state_(device.state()), faults_(device.faults()) {}

    // One datagram received on the configuration port; what the matrix broadcasts in return.
    std::vector<Bytes> handle(ByteView datagram);

    // What the last record taken set beyond the address and MAC. Before any, the gateway is the one
    // the configuration dialog suggests (x.y.z.1, or x.y.z.254 for the matrix at x.y.z.1) on a /24,
    // so that the starting settings pass the program's own checks.
    bool autoIp() const { return autoIp_; }
    std::array<std::uint8_t, 4> gateway() const;
    const std::array<std::uint8_t, 4>& mask() const { return mask_; }
    int recordsTaken() const { return taken_; }

  private:
    bool addressedToUs(ByteView record) const;
    void apply(ByteView record);

    MatrixDevice::State& state_;
    const FaultTable& faults_;
    bool autoIp_ = false;
    std::optional<std::array<std::uint8_t, 4>> gateway_;
    std::array<std::uint8_t, 4> mask_{255, 255, 255, 0};
    int taken_ = 0;
};

}  // namespace tessaroute::sim
