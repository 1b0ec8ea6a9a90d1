#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "general/GeneralPage.h"
#include "link/VirtualClock.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

// A matrix on the far end of the serial or TCP link that answers the page's queries.
struct FakeMatrix {
    std::uint8_t portValue = 0x00;         // byte 6 of every port reply
    std::set<std::pair<int, int>> silent;  // (command, port) left unanswered
    std::uint8_t irValue = 0x00;
    std::uint8_t beepValue = 0x00;
    std::uint8_t deviceType = 0x02;  // "HDBT MATRIX"
    bool answerSwitchQueries = true;

    std::optional<CommandFrame> answer(const Bytes& sent) const {
        if (sent.size() != CommandFrame::kSize || sent[2] != 0x01) return std::nullopt;
        const std::uint8_t command = sent[3], port = sent[4];
        if (silent.count({command, port})) return std::nullopt;
        switch (command) {
            case 0x01:
                return frameOf({0x01, 0x01, deviceType});
            case 0x02:
                return frameOf({0x01, 0x02, 0x08, 0x00, 0x08});
            case 0x03:
                return frameOf({0x01, 0x03, 0x01, 0x00, 0x02});
            case 0x04:
            case 0x05:
                return frameOf({0x01, command, port, 0x00, portValue});
            case 0x0A:
                if (!answerSwitchQueries) return std::nullopt;
                return frameOf({0x01, 0x0A, 0x00, 0x00, irValue});
            case 0x0B:
                if (!answerSwitchQueries) return std::nullopt;
                return frameOf({0x01, 0x0B, 0x00, 0x00, beepValue});
            default:
                return std::nullopt;
        }
    }
};

// The frames a page received while nothing waited for them.
struct UnexpectedFrames : LinkTraffic {
    void onTraffic(PageId, TrafficDirection, ByteView) override {}
    void onUnexpected(PageId, ByteView frame) override { frames.push_back(toHex(frame)); }
    std::vector<std::string> frames;
};

// One General page on fakes and a virtual clock; COM3 is present unless a test says otherwise.
struct GeneralPageTest : ::testing::Test, PageRig {
    UnexpectedFrames unexpected;
    FakePortProbe probe;
    FakeDiscoverySocket discovery;
    std::unique_ptr<GeneralPage> page;
    FakeMatrix matrix;
    std::size_t answeredSerial = 0;
    std::size_t answeredTcp = 0;

    GeneralPageTest() {
        probe.present = {3};
        serial.presentPorts = {{3, true}};
        PageServices withTraffic = services();
        withTraffic.traffic = &unexpected;
        page = std::make_unique<GeneralPage>(withTraffic, serial, *timers, probe, discovery);
    }

    // "Connect" on COM3, its device read answered.
    void openCom() {
        page->comConnectClicked();
        ASSERT_TRUE(state.comOpen);
        answerDeviceRead();
    }

    // TCP mode with a confirmed connection to 127.0.0.1.
    void connectTcp() {
        page->selectTcpMode();
        page->enterMatrixAddress("127.0.0.1");
        page->tcpConnectClicked();
        tcp.completeConnect();
        ASSERT_TRUE(state.linkUp);
        answerDeviceRead();
    }

    static bool isDeviceQuery(const Bytes& sent) {
        return sent.size() == CommandFrame::kSize && sent[2] == 0x01 && sent[3] >= 0x01 && sent[3] <= 0x03;
    }
    // Answers the device, size and version queries that "Connect" sends, and nothing after them.
    void answerDeviceRead() {
        while (answeredSerial < serial.written.size() && isDeviceQuery(serial.written[answeredSerial])) {
            const Bytes sent = serial.written[answeredSerial++];
            if (auto reply = matrix.answer(sent)) serial.receive(*reply);
        }
        while (answeredTcp < tcp.sent.size() && isDeviceQuery(tcp.sent[answeredTcp])) {
            const Bytes sent = tcp.sent[answeredTcp++];
            if (auto reply = matrix.answer(sent)) tcp.receive(*reply);
        }
    }

    // Lets the fake matrix answer everything the page has written so far, and what follows.
    void answerSerial() {
        while (answeredSerial < serial.written.size()) {
            const Bytes sent = serial.written[answeredSerial++];
            if (auto reply = matrix.answer(sent)) serial.receive(*reply);
        }
    }
    void answerTcp() {
        while (answeredTcp < tcp.sent.size()) {
            const Bytes sent = tcp.sent[answeredTcp++];
            if (auto reply = matrix.answer(sent)) tcp.receive(*reply);
        }
    }
    // "Status" over TCP, answered up to the IN1 query, which waits for the test's own reply.
    void startTcpStatusUpToIn1() {
        matrix.silent.insert({0x04, 1});
        page->statusClicked();
        answerTcp();
        ASSERT_EQ(tcp.sentHex().back(), hexOf({0x01, 0x04, 0x01}));
    }
    // Skips what was written so far: the matrix never sees it.
    void ignoreSentSoFar() {
        answeredSerial = serial.written.size();
        answeredTcp = tcp.sent.size();
    }

    std::vector<std::string> lineTexts() const {
        std::vector<std::string> out;
        for (const auto& line : page->portLines()) out.push_back(line.text);
        return out;
    }
    const GeneralPage::PortLine& line(const std::string& name) const {
        for (const auto& l : page->portLines())
            if (l.name == name) return l;
        throw std::out_of_range(name);
    }
    bool notified(Notification n, int parameter) const {
        for (const auto& [number, p] : mainWindow.notifications)
            if (number == static_cast<int>(n) && p == parameter) return true;
        return false;
    }
};

// The same page, built anew for each case of a table.
struct FreshGeneralPage : GeneralPageTest {
    void TestBody() override {}
};

}  // namespace tessaroute::testing
