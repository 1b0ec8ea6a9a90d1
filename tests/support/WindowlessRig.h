#pragma once

// The adapters a windowless program (a command-line run, a server's matrix) runs on, as fakes on a
// virtual clock, with what it posts held until the test drains it.

#include <deque>
#include <functional>

#include "cli/WindowlessProgram.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

struct WindowlessRig {
    cli::ProgramAdapters adapters() {
        return {clock,
                tcp,
                serialPorts,
                discovery,
                files,
                [this] { return clock.now(); },
                [this](std::function<void()> f) { posted.push_back(std::move(f)); }};
    }
    // Runs what was posted, and what that posts, until nothing is left.
    void drain() {
        while (!posted.empty()) {
            auto f = std::move(posted.front());
            posted.pop_front();
            f();
        }
    }

    VirtualClock clock;
    FakeTcpLink tcp;
    FakeSerialPortFactory serialPorts;
    FakeDiscoverySocket discovery;
    FakeFiles files;
    std::deque<std::function<void()>> posted;
};

}  // namespace tessaroute::testing
