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
struct MatrixHarness : LinkRig {
    // The frames the page named unexpected, in hex.
    struct UnexpectedFrames : LinkTraffic {
        void onTraffic(PageId, TrafficDirection, ByteView) override {}
        void onUnexpected(PageId, ByteView frame) override { frames.push_back(toHex(frame)); }
        std::vector<std::string> frames;
    };

    explicit MatrixHarness(LinkMode mode = LinkMode::Serial, bool linkReady = true)
        : LinkRig(mode, linkReady, PageId::Matrix) {
        page = std::make_unique<MatrixPage>(services(), serial, *timers);
        bindTcp(*page);
    }

    PageServices services() {
        PageServices s = LinkRig::services();
        s.traffic = &unexpected;
        return s;
    }
    GuardedExchange::Stage routeStage(int k) const {
        return page->exchanges().stage(matrix::kRouteExchange(k));
    }
    std::vector<Outcome> outcomes() const { return mainWindow.outcomes; }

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

    UnexpectedFrames unexpected;
    std::unique_ptr<MatrixPage> page;
};

}  // namespace tessaroute::testing
