#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "discovery/NetworkConfig.h"
#include "link/VirtualClock.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

// The record of the worked example: Static IP 192.168.1.50 for the matrix 00 11 22 33 44 55, with
// bytes 26 to 73 never written.
inline std::string workedRecord() {
    std::string out = "00 11 22 33 44 55 C0 A8 01 32 C0 A8 01 01 FF FF FF 00 00 00 11 22 33 44 55 17 ";
    for (int i = 26; i < 74; ++i) out += "00 ";
    return out + "FF 16";
}

// The dialog's logic on a fake socket, a recording main window and a virtual clock.
struct NetConfigRig {
    VirtualClock clock;
    LinkState state;
    Popups popups;
    RecordingMainWindow mainWindow;
    FakeDiscoverySocket socket;
    NetworkConfig config{state, socket, popups, mainWindow, clock.create()};

    // "Config..." on a matrix found at `address` with MAC text `mac`.
    void openOn(const std::string& address, const std::string& mac = "001122334455") {
        state.matrixAddress = address;
        config.open(mac);
    }
    void setAddress(const std::string& dotted, NetConfigEdits::Group group = NetConfigEdits::Group::Address) {
        std::size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
            config.setText(group, i, dotted.substr(start, dot - start));
            start = dot + 1;
        }
    }
    void setMac(const std::string& spaced) {
        for (int i = 0; i < 6; ++i) config.setText(NetConfigEdits::Group::Mac, i, spaced.substr(3 * i, 2));
    }
    // The last record broadcast, as hex text.
    std::string sentHex() const {
        return socket.broadcasts.empty() ? "" : toHex(socket.broadcasts.back().first);
    }
    Bytes sent() const { return socket.broadcasts.empty() ? Bytes{} : socket.broadcasts.back().first; }
    // The matrix's answer: the record it received with its status byte set.
    Bytes answerWith(std::uint8_t status) const {
        Bytes a = sent();
        a[NetConfigRecord::kStatus] = status;
        a[NetConfigRecord::kSum] = NetConfigRecord::sumOf(a);
        return a;
    }
    int count(Notification n, int parameter) const {
        int c = 0;
        for (const auto& [number, p] : mainWindow.notifications)
            c += number == static_cast<int>(n) && p == parameter;
        return c;
    }
};

}  // namespace tessaroute::testing
