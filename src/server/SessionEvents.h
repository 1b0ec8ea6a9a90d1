#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/TrafficLog.h"

namespace tessaroute::server {

class MatrixSession;
struct MatrixEvent;

// The events of one matrix: what its pages show, looked at after each change, against what the
// last look saw.
class SessionEvents {
  public:
    using Publish = std::function<void(const MatrixEvent&)>;

    // The inputs whose EDID status the "EDID" page received after the first `since` lines it ever
    // received, in order.
    static std::vector<int> edidStatusInputs(const console::TrafficLog& traffic, std::uint64_t since);

    // The routes as they are at the start are no change.
    void start(const MatrixSession& session);
    void look(const MatrixSession& session, const console::TrafficLog& traffic, const Publish& publish);
    // The input's EDID has been read from the matrix.
    bool edidKnown(int input) const { return edidKnown_.at(static_cast<std::size_t>(input - 1)); }

  private:
    std::array<int, 8> routes_{};
    std::array<std::string, 8> edid_{};
    std::array<bool, 8> edidKnown_{};
    std::uint64_t edidScanned_ = 0;
    std::optional<bool> beep_;
    std::optional<bool> ir_;
};

}  // namespace tessaroute::server
