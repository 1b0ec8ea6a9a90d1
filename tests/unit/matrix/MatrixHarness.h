#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/VirtualClock.h"
#include "matrix/MatrixPage.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

// A "Matrix" page on fakes and a virtual clock: in serial mode on an open COM3, or over a
// confirmed TCP link whose socket is bound to the page.
struct MatrixHarness : PageRig {
    explicit MatrixHarness(LinkMode mode = LinkMode::Serial, bool linkReady = true) {
        state.mode = mode;
        state.activePage = PageId::Matrix;
        if (mode == LinkMode::Serial) {
            state.comOpen = linkReady;
            state.comPortNumber = linkReady ? 3 : 0;
        } else {
            state.matrixAddress = "127.0.0.1";
            state.linkUp = linkReady;
        }
        page = std::make_unique<MatrixPage>(services(), serial, *timers);
        if (mode == LinkMode::Tcp && linkReady) {
            page->link().connectTcp(page.get());
            tcp.completeConnect(0);
        }
    }

    bool tcpMode() const { return state.mode == LinkMode::Tcp; }

    void fromMatrix(const CommandFrame& frame) {
        if (tcpMode())
            tcp.receive(frame);
        else
            serial.receive(frame);
    }
    void fromMatrix(std::initializer_list<std::uint8_t> payload) { fromMatrix(frameOf(payload)); }

    // Everything the page put on the wire, in order.
    std::vector<std::string> wire() const { return tcpMode() ? tcp.sentHex() : serial.writtenHex(); }
    std::string lastSent() const {
        auto w = wire();
        return w.empty() ? std::string() : w.back();
    }
    std::size_t sentCount() const { return wire().size(); }

    std::array<int, 8> checks() const {
        std::array<int, 8> out{};
        for (int k = 1; k <= 8; ++k) out[k - 1] = page->output(k).checkedInput;
        return out;
    }
    std::array<std::string, 8> displays() const {
        std::array<std::string, 8> out;
        for (int k = 1; k <= 8; ++k) out[k - 1] = page->output(k).display;
        return out;
    }
    std::vector<int> busyNotifications() const {
        std::vector<int> out;
        for (auto& [n, p] : mainWindow.notifications)
            if (n == 1049) out.push_back(p);
        return out;
    }

    // Takes the page over and answers every RouteQuery with `inputs`.
    void refreshWith(const std::array<std::uint8_t, 8>& inputs) {
        page->takeOver();
        for (int k = 1; k <= 8; ++k) fromMatrix(routeQueryReply(k, inputs[k - 1]));
    }

    static CommandFrame routeSetReply(int output) {
        return frameOf({0x02, 0x03, 0x00, 0x00, static_cast<std::uint8_t>(output)});
    }
    // The 8-bit sum is not 0.
    static CommandFrame corruptedRouteSetReply(int output) { return withBadChecksum(routeSetReply(output)); }
    // Genuine, though the unexamined bytes push the signed-byte sum to 256.
    static CommandFrame wrappedRouteSetReply(int output) {
        return frameOf({0x02, 0x03, 0x00, 0x00, static_cast<std::uint8_t>(output), 0x7F, 0x7F});
    }
    static CommandFrame routeQueryReply(int output, std::uint8_t input) {
        return frameOf({0x02, 0x01, static_cast<std::uint8_t>(output), 0x00, input});
    }
    static CommandFrame standby() { return frameOf({0x88, 0x88}); }
    static std::string routeSetHex(int input, int output) {
        return toHex(MatrixPage::routeSet(input, output).view());
    }
    static std::string routeQueryHex(int output) { return toHex(MatrixPage::routeQuery(output).view()); }

    std::unique_ptr<MatrixPage> page;
};

}  // namespace tessaroute::testing
