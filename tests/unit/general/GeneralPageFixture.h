#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "general/GeneralPage.h"
#include "link/VirtualClock.h"
#include "sim/MatrixDevice.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

// The simulator's device model on the far end of the serial or TCP link, answering each frame the
// page writes as the matrix does, at once. Its faults are the fixture's, around the model: queries
// left unanswered, and the value byte of one command's replies replaced (the model only says on
// and off, the page must read any byte).
struct ModelMatrix {
    sim::MatrixDevice device;
    std::set<std::pair<int, int>> silent;  // (command, port) of status queries left unanswered
    bool answerSwitchQueries = true;
    std::map<std::uint8_t, std::uint8_t> valueByte;  // status command -> byte 6 of its replies

    ModelMatrix() { device.state().typeCode = 0x02; }  // "HDBT MATRIX"

    std::optional<CommandFrame> answer(const Bytes& sent) {
        if (sent.size() != CommandFrame::kSize) return std::nullopt;
        const std::uint8_t group = sent[2], command = sent[3], port = sent[4];
        const bool statusQuery = group == 0x01;
        if (statusQuery && silent.count({command, port})) return std::nullopt;
        if (statusQuery && !answerSwitchQueries && (command == 0x0A || command == 0x0B)) return std::nullopt;
        const sim::Response response = device.handle(sent);
        if (response.replies.empty()) return std::nullopt;
        Bytes reply = response.replies.front();
        const auto value = valueByte.find(command);
        if (statusQuery && value != valueByte.end()) reply[6] = value->second;
        return CommandFrame::build(ByteView(reply).subspan(2, CommandFrame::kSize - 3));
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
    ModelMatrix matrix;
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
