#pragma once

#include <memory>
#include <string>
#include <vector>

#include "edid/EdidPage.h"
#include "link/VirtualClock.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

// An "EDID" page on fakes and a virtual clock: in serial mode on an open COM3, or over a connected
// TCP link whose socket is bound to the page. Built as the main window builds it, when its tab is
// chosen.
struct EdidHarness : LinkRig {
    explicit EdidHarness(LinkMode mode = LinkMode::Serial, bool linkReady = true)
        : LinkRig(mode, linkReady, PageId::Edid) {
        page = std::make_unique<EdidPage>(services(), serial, *timers, files);
        bindTcp(*page);
    }

    void clearWire() {
        serial.written.clear();
        tcp.sent.clear();
        mainWindow.notifications.clear();
    }

    // Page entry, every input's status answered with `code`; the wire is cleared afterwards.
    void enter(std::uint8_t code = 0x03) {
        page->takeOver();
        for (int n = 1; n <= 8; ++n) fromMatrix(statusReply(n, code));
        clearWire();
    }

    // Any exchange timer of the page runs (notice timer aside).
    bool anyExchangeTimer() const {
        for (int id = 1; id <= edid::kLastStatusTimer; ++id)
            if (id != edid::kNoticeTimer && timers->isRunning(id)) return true;
        return false;
    }

    static std::string hex(std::initializer_list<std::uint8_t> payload) {
        return toHex(frameOf(payload).view());
    }
    static CommandFrame statusReply(int input, std::uint8_t code) {
        return frameOf({0x01, 0x0C, static_cast<std::uint8_t>(input), 0x00, code});
    }
    static std::string statusQuery(int input) { return hex({0x01, 0x0C, static_cast<std::uint8_t>(input)}); }
    static CommandFrame prepareDone() { return frameOf({0x03, 0x08, 0x00}); }
    static CommandFrame standby() { return frameOf({0x88, 0x88}); }
    static constexpr const char* kPrepare = "A5 5B 03 08 F0 00 00 00 00 00 00 00 05";

    FakeFiles files;
    std::unique_ptr<EdidPage> page;
};

inline std::string linkModeName(const ::testing::TestParamInfo<LinkMode>& info) {
    return info.param == LinkMode::Tcp ? "Tcp" : "Serial";
}

}  // namespace tessaroute::testing
