// What the operator starts on a page between the click on its label and the take-over step 150 ms
// later, against the simulated matrix over a pseudo-terminal and over TCP: the matrix does what was
// asked, hears it once, and the page ends idle showing what the matrix holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "e2e/E2eRig.h"
#include "edid/EdidTable.h"
#include "firmware/FirmwarePage.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::testing {
namespace {

using Routes = std::array<std::uint8_t, 8>;
constexpr Routes kRoutes{3, 1, 4, 1, 5, 2, 6, 8};

// When the matrix's answers to the held command go out.
enum class Answer {
    AtOnce,           // nothing held
    WithTheTakeOver,  // released just before the take-over step, in the same turn
    AfterTheTakeOver  // released once the take-over step has run and the matrix has heard what it sent
};

struct Row {
    const char* name;
    PageId page;
    bool again;           // the page was shown before, left and chosen again
    const char* heldKey;  // the command whose answers the matrix holds (Answer::AtOnce: none)
    Answer answer;
    void (*act)(E2eRig&);
    bool (*done)(E2eRig&);  // what was asked is done, and the page shows the matrix
    int driveMs = 0;        // the page's clock moves on by this much while it is not done
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

bool routesShown(E2eRig& r) {
    if (r.matrix().busy()) return false;
    for (int k = 1; k <= 8; ++k) {
        const int route = r.device.state().routes[k - 1];
        if (r.matrix().output(k).checkedInput != route ||
            r.matrix().output(k).display != std::to_string(route))
            return false;
    }
    return true;
}

FirmwarePage& firmware(E2eRig& r) {
    return r.pages.get<FirmwarePage>(PageId::Firmware);
}

void upgrade(E2eRig& r) {
    firmware(r).openFileClicked();
    firmware(r).upgradeClicked();
}

bool upgraded(E2eRig& r) {
    return !firmware(r).busy() && firmware(r).messages().ends_with("Firmware upgrade Successfully\r\n");
}

const Row kRows[] = {
    {"RouteAnsweredWithTheTakeOver", PageId::Matrix, false, "02:03", Answer::WithTheTakeOver,
     [](E2eRig& r) { r.matrix().clickInput(3, 7); },
     [](E2eRig& r) { return r.device.state().routes[2] == 7 && routesShown(r); }},
    {"RouteAnsweredAfterTheTakeOver", PageId::Matrix, false, "02:03", Answer::AfterTheTakeOver,
     [](E2eRig& r) { r.matrix().clickInput(3, 7); },
     [](E2eRig& r) { return r.device.state().routes[2] == 7 && routesShown(r); }},
    {"PortToPortAnsweredAfterTheTakeOver", PageId::Matrix, false, "02:03", Answer::AfterTheTakeOver,
     [](E2eRig& r) { r.matrix().selectOutput(MatrixPage::kPortToPort); },
     [](E2eRig& r) { return r.device.state().routes == Routes{1, 2, 3, 4, 5, 6, 7, 8} && routesShown(r); }},
    {"RouteOnTheNextVisit", PageId::Matrix, true, nullptr, Answer::AtOnce,
     [](E2eRig& r) { r.matrix().clickInput(3, 7); },
     [](E2eRig& r) { return r.device.state().routes[2] == 7 && routesShown(r); }},
    {"BeepOnTheNextVisit", PageId::General, true, nullptr, Answer::AtOnce,
     [](E2eRig& r) { r.general().beepClicked(); },
     [](E2eRig& r) {
         return !r.device.state().beepOn && r.general().beepKnown() && !r.general().beepChecked();
     }},
    {"EdidDefaultOnTheNextVisit", PageId::Edid, true, nullptr, Answer::AtOnce,
     [](E2eRig& r) {
         r.edid().selectMode(edid::kDefaultEdidMode);
         r.edid().selectSetTarget(1);
         r.edid().clickSet();
     },
     [](E2eRig& r) {
         const auto& matrix = r.device.edid();
         if (r.edid().busy() || matrix.input(2).source != sim::InputEdid::Source::Default) return false;
         for (int n = 1; n <= 8; ++n)
             if (r.edid().inputLabel(n) != edid::edidStatusName(matrix.statusCode(n))) return false;
         return true;
     }},
    {"UpgradeAnsweredWithTheTakeOver", PageId::Firmware, false, "*", Answer::WithTheTakeOver, upgrade,
     upgraded, 10},
    {"UpgradeOnTheNextVisit", PageId::Firmware, true, nullptr, Answer::AtOnce, upgrade, upgraded, 10},
};

class BeforeTakeOverE2e : public ::testing::TestWithParam<std::tuple<LinkMode, Row>> {
  protected:
    void SetUp() override {
        rig.device.state().routes = kRoutes;
        rig.device.edid().setInput(2, sim::InputEdid{sim::InputEdid::Source::BuiltIn, 10, {}});
        rig.device.firmware().timing() = sim::FirmwareTiming::atOnce();
        rig.device.firmware().timing().lastBlockQuietMs = 20;
        rig.files.contents["/fw/e2e.fw"] = firmwareFile(markedPart(1, partData(700)));
        rig.files.openAnswer = "/fw/e2e.fw";
        rig.connectOver(std::get<0>(GetParam()));
    }
    const Row& row() const { return std::get<1>(GetParam()); }

    // A click on the page's label; over TCP the switch's connect is waited for.
    void choose(PageId id) {
        rig.logic.onPageLabelClicked(id);
        ASSERT_EQ(rig.host.shown, id);
        if (rig.state.tcp()) {
            ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
        }
    }
    // The page shown and left again ("General" shows already), each entry's work done.
    void visitAndLeave(PageId id) {
        const std::vector<PageId> visits =
            id == PageId::General ? std::vector{PageId::Matrix} : std::vector{id, PageId::General};
        for (PageId page : visits) {
            choose(page);
            if (::testing::Test::HasFatalFailure()) return;
            rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
            rig.waitForSimToCatchUp();
            ASSERT_TRUE(waitFor([&] {
                rig.waitForSimToCatchUp();
                return !rig.logic.anyPageBusy() && !rig.popups.busy.shown();
            }));
        }
    }

    E2eRig rig;
};

TEST_P(BeforeTakeOverE2e, TheMatrixHearsItOnceAndThePageShowsTheMatrix) {
    ASSERT_FALSE(HasFatalFailure());
    if (row().again) visitAndLeave(row().page);
    ASSERT_FALSE(HasFatalFailure());
    sim::CommandFaults* held =
        row().heldKey ? &rig.device.faults(*sim::FaultKey::parse(row().heldKey)) : nullptr;
    if (held) held->hold = true;
    choose(row().page);
    ASSERT_FALSE(HasFatalFailure());
    const auto heard = rig.simReceived().size();
    row().act(rig);
    rig.waitForSimToCatchUp();
    const auto received = rig.simReceived();
    ASSERT_GT(received.size(), heard) << "notice: \"" << rig.popups.notice.text() << "\", message box: \""
                                      << rig.popups.messageBox.text() << "\"";
    const std::string first = received[heard];
    switch (row().answer) {
        case Answer::AtOnce:
            rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
            break;
        case Answer::WithTheTakeOver:
            held->hold = false;
            rig.sim->releaseHeld();
            rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
            break;
        case Answer::AfterTheTakeOver:
            rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
            rig.waitForSimToCatchUp();
            held->hold = false;
            rig.sim->releaseHeld();
            break;
    }
    const auto finished = [&] {
        if (row().driveMs && !row().done(rig)) rig.clock.advance(row().driveMs);
        return row().done(rig);
    };
    EXPECT_TRUE(waitFor(finished)) << "notice: \"" << rig.popups.notice.text() << "\"";
    // Whatever still waited for an answer has timed out by now, and nothing more changes.
    rig.clock.advance(10000);
    rig.waitForSimToCatchUp();
    EXPECT_TRUE(waitFor([&] { return row().done(rig); }));
    const auto all = rig.simReceived();
    EXPECT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(heard), all.end(), first), 1)
        << first << " was sent again";
    EXPECT_EQ(rig.popups.notice.text(), "");
    EXPECT_FALSE(rig.popups.messageBox.shown()) << rig.popups.messageBox.text();
    EXPECT_FALSE(rig.popups.busy.shown());
    EXPECT_FALSE(rig.logic.anyPageBusy());
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    for (PageId id : kPageIds) {
        if (auto* page = dynamic_cast<PageBase*>(rig.pages.created(id))) {
            for (int timer : rig.clock.runningIds(page->timers())) {
                EXPECT_TRUE(id == PageId::General && timer == GeneralPage::kPortProbeTimer)
                    << "timer " << timer << " of page " << static_cast<int>(id) << " still runs";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BeforeTakeOverE2e,
                         ::testing::Combine(::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                                            ::testing::ValuesIn(kRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == LinkMode::Tcp ? "Tcp" : "Serial") +
                                    "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tessaroute::testing
