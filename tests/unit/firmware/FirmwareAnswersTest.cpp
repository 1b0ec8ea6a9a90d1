/*
 * Sends device answers to a firmware page on serial and TCP and counts the queries they trigger,
 * then brings upgrades to their different ends and checks the recorded outcome. FirmwareOn holds
 * the link rig, the fake files, the page and, once attached, a simulated matrix; without the
 * matrix a test supplies the answers by hand. Time passes only when a test advances the rig's
 * clock.
 */
#include <gtest/gtest.h>

#include "firmware/FirmwarePage.h"
#include "support/FirmwareFiles.h"
#include "support/VirtualMatrix.h"

// The firmware page acts on an answer only while it waits for it, and each upgrade ends with one
// outcome.
namespace tessaroute::testing {
namespace {

CommandFrame frame(std::initializer_list<std::uint8_t> payload) {
    return CommandFrame::build(payload);
}

// Keeps the frames that the page reports as unexpected, so a test can tell an answer that was
// turned down from one that never arrived.
struct UnexpectedFrames : LinkTraffic {
    void onTraffic(PageId, TrafficDirection, ByteView) override {}
    void onUnexpected(PageId, ByteView f) override { frames.push_back(toHex(f)); }
    std::vector<std::string> frames;
};

// The page on one link: serial on an open COM3, or TCP with a connected socket.
struct FirmwareOn {
    explicit FirmwareOn(LinkMode mode) : rig(mode, true, PageId::Firmware) { rig.bindTcp(page); }
    PageServices services() {
        // Starts from the rig's services and replaces just the traffic listener, so the page still
        // shares the rig's popups and state.
        PageServices s = rig.services();
        s.traffic = &unexpected;
        return s;
    }
    void load(const Bytes& plain) {
        // The file and the dialog's answer must be in place before openFileClicked, which goes
        // through the fake files to get them.
        files.contents["/fw/a.fw"] = firmwareFile(plain);
        files.openAnswer = "/fw/a.fw";
        page.openFileClicked();
    }
    // The simulated matrix answers from now on.
    void attachMatrix() {
        // The fixture keeps the matrix, so it goes on answering after this call while the clock is
        // advanced.
        matrix = rig.tcpMode() ? std::make_unique<VirtualMatrix>(rig.clock, rig.tcp)
                               : std::make_unique<VirtualMatrix>(rig.clock, rig.serial);
    }
    std::vector<Outcome> upgrades() const {
        std::vector<Outcome> out;
        // The main window's list can hold outcomes of other operations too, so these are left out
        // before a test counts.
        for (const Outcome& o : rig.mainWindow.outcomes)
            if (o.operation == Operation::FirmwareUpgrade) out.push_back(o);
        return out;
    }

    // The order of these members matters: page is built with services(), which reads rig and takes
    // the address of unexpected, so both must exist before it.
    LinkRig rig;
    UnexpectedFrames unexpected;
    FakeFiles files;
    FirmwarePage page{services(), rig.serial, *rig.timers, files};
    std::unique_ptr<VirtualMatrix> matrix;
};

constexpr LinkMode kLinks[] = {LinkMode::Serial, LinkMode::Tcp};
const char* nameOf(LinkMode mode) {
    return mode == LinkMode::Tcp ? "TCP" : "serial";
}

// Device, size and version answers nobody asked for change the device line and send nothing.
TEST(FirmwareAnswers, UnaskedDeviceAnswersChangeNothing) {
    for (LinkMode mode : kLinks) {
        SCOPED_TRACE(nameOf(mode));
        FirmwareOn f(mode);
        for (int round = 0; round < 3; ++round) {
            f.rig.fromMatrix(frame({0x01, 0x01, 0x01}));
            f.rig.fromMatrix(frame({0x01, 0x02, 0x08, 0x00, 0x08}));
            f.rig.fromMatrix(frame({0x01, 0x03, 0x01, 0x00, 0x02}));
        }
        f.rig.clock.advance(30'000);
        EXPECT_EQ(f.rig.sentCount(), 0u);
        EXPECT_EQ(f.page.deviceLine(), "");
        // Three rounds of three frames: each one was reported as unexpected, and none was silently
        // dropped.
        EXPECT_EQ(f.unexpected.frames.size(), 9u);
    }
}

// The take-over's chain of queries: one size query per type answer, one version query per size
// answer, whatever the matrix repeats; left, the page takes no answer of it any more.
TEST(FirmwareAnswers, TheDeviceQueriesTakeOneAnswerEachAndNoneAfterThePageIsLeft) {
    for (LinkMode mode : kLinks) {
        SCOPED_TRACE(nameOf(mode));
        FirmwareOn f(mode);
        f.page.takeOver();
        ASSERT_EQ(f.rig.sentCount(), 1u);
        f.rig.fromMatrix(frame({0x01, 0x01, 0x02}));
        // The first type answer ended that wait and sent the size query. The repeated one finds
        // the page waiting for a size, so it sends nothing.
        f.rig.fromMatrix(frame({0x01, 0x01, 0x02}));
        EXPECT_EQ(f.rig.sentCount(), 2u) << "one size query";
        f.rig.fromMatrix(frame({0x01, 0x02, 0x08, 0x00, 0x08}));
        f.rig.fromMatrix(frame({0x01, 0x02, 0x04, 0x00, 0x04}));
        EXPECT_EQ(f.rig.sentCount(), 3u) << "one version query";
        // Leaving the page drops the wait for the version. The answer below would otherwise be the
        // last one of the chain and could fill the device line.
        f.page.onPageLabelClicked(PageId::Matrix);
        f.rig.fromMatrix(frame({0x01, 0x03, 0x01, 0x00, 0x02}));
        EXPECT_EQ(f.page.deviceLine(), "");
        EXPECT_EQ(f.rig.sentCount(), 3u);
    }
}

TEST(FirmwareAnswers, APageNotActiveDropsTheSocketsFrames) {
    FirmwareOn f(LinkMode::Tcp);
    f.page.takeOver();
    // Set directly in the shared state and not by a click on a page label, so the page's own wait
    // for the type answer is not ended.
    f.rig.state.activePage = PageId::General;
    f.rig.tcp.receive(frame({0x01, 0x01, 0x02}));
    // On an active page this standby frame would open a notice.
    f.rig.tcp.receive(frame({0x88, 0x88}));
    EXPECT_EQ(f.rig.sentCount(), 1u);
    EXPECT_FALSE(f.rig.popups.notice.shown());
    f.rig.state.activePage = PageId::Firmware;
    f.rig.tcp.receive(frame({0x01, 0x01, 0x02}));
    EXPECT_EQ(f.rig.sentCount(), 2u) << "the query still waits";
}

// What the page itself ends an upgrade with, on each link.
TEST(FirmwareAnswers, TheUpgradesOutcomeOnEachLink) {
    // `run` is a plain function pointer, so the lambdas below can capture nothing and get the
    // fixture as their argument.
    struct Case {
        const char* name;
        void (*run)(FirmwareOn&);
        OutcomeKind kind;
    };
    const Case cases[] = {
        {"done",
         [](FirmwareOn& f) {
             f.load(markedPart(2, partData(300)));
             f.attachMatrix();
             f.page.upgradeClicked();
         },
         OutcomeKind::Done},
        {"standby",
         [](FirmwareOn& f) {
             f.load(markedPart(2, partData(300)));
             // The take-over has its own query out when the upgrade starts; the standby frame must
             // still give a single upgrade outcome.
             f.page.takeOver();
             f.page.upgradeClicked();
             f.rig.fromMatrix(frame({0x88, 0x88}));
         },
         OutcomeKind::Standby},
        {"link lost",
         [](FirmwareOn& f) {
             f.load(markedPart(2, partData(300)));
             f.page.upgradeClicked();
             // Each link is lost in its own way: the peer closes the socket, or the page gives up
             // the serial port.
             if (f.rig.tcpMode())
                 f.rig.tcp.peerCloses();
             else
                 f.page.releaseSerial();
         },
         OutcomeKind::LinkLost},
        {"link not ready",
         [](FirmwareOn& f) {
             f.load(markedPart(2, partData(300)));
             // The same loss as in the case above, but before the click. The upgrade then never
             // starts, and the outcome is NotSent instead of LinkLost.
             if (f.rig.tcpMode())
                 f.rig.tcp.peerCloses();
             else
                 f.page.releaseSerial();
             f.page.upgradeClicked();
         },
         OutcomeKind::NotSent},
        {"no image", [](FirmwareOn& f) { f.page.upgradeClicked(); }, OutcomeKind::NotSent},
    };
    for (LinkMode mode : kLinks) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << nameOf(mode) << ": " << c.name);
            FirmwareOn f(mode);
            c.run(f);
            // Gives the simulated matrix time to finish the upgrade, and in the other cases lets a
            // late time-out show itself as a second outcome.
            f.rig.clock.advance(60'000);
            const auto upgrades = f.upgrades();
            ASSERT_EQ(upgrades.size(), 1u);
            EXPECT_EQ(upgrades[0].kind, c.kind);
            EXPECT_EQ(upgrades[0].page, PageId::Firmware);
        }
    }
}

}  // namespace
}  // namespace tessaroute::testing
