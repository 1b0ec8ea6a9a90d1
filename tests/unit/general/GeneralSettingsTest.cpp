/*
 * Drives a General page built on fakes to check which stored settings it takes up at start-up and
 * which choices it writes back. Each test fills a settings map, constructs the page on it and then
 * compares the page and the map with what is expected. Link mode, COM entry and matrix address are
 * judged separately, so one unusable value does not spoil the others. The fake clock is moved by
 * hand, so work left on a timer would show without real waiting.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "general/GeneralPage.h"
#include "support/Fakes.h"

namespace tessaroute::testing {
namespace {

using Stored = std::map<std::string, std::string>;

// The General page built at start-up on what an earlier run left in the settings; COM3 and COM7
// are present.
struct GeneralStartUp : PageRig {
    FakePortProbe probe;
    FakeDiscoverySocket discovery;
    // Declared after the fakes so that it is destroyed before them; the page is constructed with
    // probe and discovery.
    std::unique_ptr<GeneralPage> page;

    explicit GeneralStartUp(Stored stored) {
        // Settings and port lists must be filled before make_unique, because the page takes them
        // up while it is constructed; no later call loads them.
        settings.values = std::move(stored);
        probe.present = {3, 7};
        serial.presentPorts = {{3, true}, {7, true}};
        page = std::make_unique<GeneralPage>(services(), serial, *timers, probe, discovery);
    }
    // Empty when nothing is selected, which the page reports as a negative index.
    std::string selectedPort() const {
        const int i = page->portSelection();
        return i < 0 ? std::string() : page->portEntries().at(static_cast<std::size_t>(i)).name;
    }
};

struct StartUpCase {
    const char* name;
    Stored stored;
    bool tcp;
    const char* port;
    const char* address;
};

const StartUpCase kStartUpCases[] = {
    {"nothing stored", {}, false, "COM3", ""},
    {"COM mode on a port that is present",
     {{stored::kLinkMode, "COM"}, {stored::kComEntry, "COM7"}, {stored::kMatrixAddress, "10.0.0.9"}},
     false,
     "COM7",
     "10.0.0.9"},
    {"TCP mode with its matrix",
     {{stored::kLinkMode, "TCP"}, {stored::kComEntry, "COM3"}, {stored::kMatrixAddress, "192.168.1.50"}},
     true,
     "COM3",
     "192.168.1.50"},
    {"a COM entry that is gone",
     {{stored::kLinkMode, "COM"}, {stored::kComEntry, "COM9"}},
     false,
     "COM3",
     ""},
    {"an address with an octet over 255",
     {{stored::kLinkMode, "TCP"}, {stored::kMatrixAddress, "192.168.1.300"}},
     true,
     "COM3",
     ""},
    {"a name instead of an address", {{stored::kMatrixAddress, "matrix.local"}}, false, "COM3", ""},
    {"an unknown mode and a mangled entry",
     {{stored::kLinkMode, "USB"}, {stored::kComEntry, "COM"}},
     false,
     "COM3",
     ""},
};

TEST(GeneralSettings, StartUpShowsWhatFitsOfTheLastRunAndSendsNothing) {
    for (const StartUpCase& c : kStartUpCases) {
        SCOPED_TRACE(c.name);
        GeneralStartUp run(c.stored);
        EXPECT_EQ(run.page->tcpModeChecked(), c.tcp);
        EXPECT_EQ(run.page->enables().matrixIpList, c.tcp);
        EXPECT_EQ(run.selectedPort(), c.port);
        EXPECT_EQ(run.page->matrixIpText(), c.address);
        EXPECT_EQ(run.state.matrixAddress, c.address);
        // Nothing is opened, connected or sent, and nothing is reported about values left out.
        run.clock.advance(2000);
        EXPECT_FALSE(run.serial.isOpen());
        EXPECT_FALSE(run.state.comOpen);
        EXPECT_TRUE(run.serial.written.empty());
        EXPECT_TRUE(run.tcp.connects.empty());
        EXPECT_TRUE(run.tcp.sent.empty());
        EXPECT_EQ(run.tcp.sendsWhileDown, 0);
        EXPECT_FALSE(run.popups.notice.shown());
        EXPECT_EQ(run.page->comButtonText(), GeneralPage::kConnectText);
        EXPECT_EQ(run.page->tcpButtonText(), GeneralPage::kConnectText);
        // A value left out stays stored for a later run (the adapter may be plugged in again).
        EXPECT_EQ(run.settings.values, c.stored);
    }
}

TEST(GeneralSettings, TheOperatorsChoicesAreStored) {
    GeneralStartUp run({});
    // Index 1 of COM3, COM7 is COM7; what gets stored is that name, not the index.
    run.page->selectPort(1);
    run.page->selectTcpMode();
    // The blanks around the address are trimmed before it is stored.
    run.page->enterMatrixAddress(" 10.1.2.3 ");
    EXPECT_EQ(run.settings.values, (Stored{{stored::kLinkMode, "TCP"},
                                           {stored::kComEntry, "COM7"},
                                           {stored::kMatrixAddress, "10.1.2.3"}}));

    // A refused address and a list index out of range change nothing stored.
    run.page->enterMatrixAddress("10.1.2");
    run.page->selectPort(5);
    EXPECT_EQ(run.settings.values[stored::kMatrixAddress], "10.1.2.3");
    EXPECT_EQ(run.settings.values[stored::kComEntry], "COM7");

    run.page->selectComMode();
    EXPECT_EQ(run.settings.values[stored::kLinkMode], "COM");

    // What one run stored, the next one starts with.
    GeneralStartUp next(run.settings.values);
    EXPECT_FALSE(next.page->tcpModeChecked());
    EXPECT_EQ(next.selectedPort(), "COM7");
    EXPECT_EQ(next.page->matrixIpText(), "10.1.2.3");
}

}  // namespace
}  // namespace tessaroute::testing
