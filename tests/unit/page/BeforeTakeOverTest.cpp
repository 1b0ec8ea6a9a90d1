// What the operator starts on a page between the click on its label and its take-over step 150 ms
// later, on the program's pages and main window against the simulated matrix: it goes out once,
// does what it was asked, and the page ends idle showing what the matrix holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "edid/EdidPage.h"
#include "edid/EdidTable.h"
#include "firmware/FirmwarePage.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "shell/PageHost.h"
#include "support/FirmwareFiles.h"
#include "support/ProgramRig.h"

namespace tessaroute::testing {
namespace {

// The page the operator acts on was built by this switch (the "General" page, always built: its
// label clicked again while it shows), or was shown before, left and chosen again.
enum class Visit { Built, Again };

bool routesShown(ProgramRig& r) {
    const auto& routes = r.device(PageId::Matrix).state().routes;
    for (int k = 1; k <= 8; ++k) {
        const MatrixPage::OutputView& view = r.matrix().output(k);
        if (view.display != std::to_string(routes[k - 1]) || view.checkedInput != routes[k - 1]) return false;
    }
    return true;
}

struct Row {
    const char* name;
    PageId page;
    int actAtMs;          // after the label click; the take-over step runs at 150 ms
    const char* slowKey;  // the matrix takes slowMs to answer this command (nullptr: 1 ms)
    int slowMs;
    void (*prepare)(ProgramRig&);  // the matrix as it stands, before the click on the label
    void (*act)(ProgramRig&);
    // The matrix did what the operator asked, and the page shows what the matrix holds.
    bool (*done)(ProgramRig&);
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

void noPreparation(ProgramRig&) {}

const Row kRows[] = {
    {"RouteAnsweredAfterTheTakeOver", PageId::Matrix, 120, "02:03", 60,
     [](ProgramRig& r) { r.device(PageId::Matrix).state().routes = {3, 1, 4, 1, 5, 2, 6, 8}; },
     [](ProgramRig& r) { r.matrix().clickInput(3, 7); },
     [](ProgramRig& r) { return r.device(PageId::Matrix).state().routes[2] == 7 && routesShown(r); }},
    {"RouteAnsweredBeforeTheTakeOver", PageId::Matrix, 100, nullptr, 0,
     [](ProgramRig& r) { r.device(PageId::Matrix).state().routes = {3, 1, 4, 1, 5, 2, 6, 8}; },
     [](ProgramRig& r) { r.matrix().clickInput(3, 7); },
     [](ProgramRig& r) { return r.device(PageId::Matrix).state().routes[2] == 7 && routesShown(r); }},
    {"PortToPort", PageId::Matrix, 100, "02:03", 30,
     [](ProgramRig& r) { r.device(PageId::Matrix).state().routes = {3, 1, 4, 1, 5, 2, 6, 8}; },
     [](ProgramRig& r) { r.matrix().selectOutput(MatrixPage::kPortToPort); },
     [](ProgramRig& r) {
         return r.device(PageId::Matrix).state().routes ==
                    std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8} &&
                routesShown(r);
     }},
    {"Refresh", PageId::Matrix, 100, "02:01", 20,
     [](ProgramRig& r) { r.device(PageId::Matrix).state().routes = {3, 1, 4, 1, 5, 2, 6, 8}; },
     [](ProgramRig& r) { r.matrix().clickRefresh(); }, [](ProgramRig& r) { return routesShown(r); }},
    {"Beep", PageId::General, 120, "06:01", 40, noPreparation, [](ProgramRig& r) { r.general().beepClicked(); },
     [](ProgramRig& r) {
         return !r.device(PageId::General).state().beepOn && r.general().beepKnown() &&
                !r.general().beepChecked();
     }},
    // The IR setting changed on the matrix's front panel; over TCP "Status" reads no switches.
    {"Status", PageId::General, 120, "01:0A", 40,
     [](ProgramRig& r) { r.device(PageId::General).state().irOn = false; },
     [](ProgramRig& r) { r.general().statusClicked(); },
     [](ProgramRig& r) {
         const auto& lines = r.general().portLines();
         const bool linesShown =
             std::all_of(lines.begin(), lines.end(), [](const auto& line) { return !line.text.empty(); });
         return linesShown && r.general().deviceText() == "HDMI MATRIX 8X8" &&
                (r.tcp() || r.general().irChecked() == r.device(PageId::General).state().irOn);
     }},
    {"EdidDefault", PageId::Edid, 100, nullptr, 0,
     [](ProgramRig& r) {
         r.device(PageId::Edid).edid().setInput(2, sim::InputEdid{sim::InputEdid::Source::BuiltIn, 10, {}});
     },
     [](ProgramRig& r) {
         r.edid().selectMode(edid::kDefaultEdidMode);
         r.edid().selectSetTarget(1);
         r.edid().clickSet();
     },
     [](ProgramRig& r) {
         const auto& matrix = r.device(PageId::Edid).edid();
         if (matrix.input(2).source != sim::InputEdid::Source::Default) return false;
         for (int n = 1; n <= 8; ++n)
             if (r.edid().inputLabel(n) != edid::edidStatusName(matrix.statusCode(n))) return false;
         return true;
     }},
    // Its acceptance arrives 1 ms later, as the take-over step runs.
    {"FirmwareUpgrade", PageId::Firmware, 149, nullptr, 0,
     [](ProgramRig& r) {
         r.files.contents["/fw/a.fw"] = firmwareFile(markedPart(1, partData(700)));
         r.files.openAnswer = "/fw/a.fw";
     },
     [](ProgramRig& r) {
         r.firmware().openFileClicked();
         r.firmware().upgradeClicked();
     },
     [](ProgramRig& r) { return r.firmware().messages().ends_with("Firmware upgrade Successfully\r\n"); }},
};

class BeforeTakeOver : public ::testing::TestWithParam<std::tuple<LinkMode, Visit, Row>> {
  protected:
    LinkMode mode() const { return std::get<0>(GetParam()); }
    Visit visit() const { return std::get<1>(GetParam()); }
    const Row& row() const { return std::get<2>(GetParam()); }
};

TEST_P(BeforeTakeOver, GoesOnceAndThePageShowsTheMatrix) {
    ProgramRig r(mode());
    const PageId page = row().page;
    const PageId elsewhere = page == PageId::General ? PageId::Edid : PageId::General;
    if (visit() == Visit::Again) {
        r.choose(page == PageId::General ? elsewhere : page);
        r.clock.advance(10000);
        r.choose(elsewhere);
        r.clock.advance(10000);
    }
    row().prepare(r);
    r.choose(page);
    if (row().slowKey) r.device(page).faults(*sim::FaultKey::parse(row().slowKey)).delayMs = row().slowMs;
    r.clock.advance(row().actAtMs);
    const std::size_t before = r.wire(page).size();
    row().act(r);
    const auto sentByTheClick = r.wire(page);
    ASSERT_GT(sentByTheClick.size(), before) << "notice: \"" << r.popups.notice.text()
                                             << "\", message box: \"" << r.popups.messageBox.text() << "\"";
    const std::string first = sentByTheClick[before];
    r.clock.advance(30000);

    const auto wire = r.wire(page);
    EXPECT_EQ(std::count(wire.begin() + static_cast<std::ptrdiff_t>(before), wire.end(), first), 1)
        << first << " went again";
    EXPECT_TRUE(row().done(r));
    EXPECT_EQ(r.popups.notice.text(), "");
    EXPECT_FALSE(r.popups.messageBox.shown()) << r.popups.messageBox.text();
    EXPECT_FALSE(r.popups.busy.shown());
    EXPECT_FALSE(r.logic.anyPageBusy());
    EXPECT_TRUE(r.logic.pageButtonsEnabled());
    EXPECT_EQ(r.runningTimers(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, BeforeTakeOver,
                         ::testing::Combine(::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                                            ::testing::Values(Visit::Built, Visit::Again),
                                            ::testing::ValuesIn(kRows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == LinkMode::Tcp ? "Tcp" : "Serial") +
                                    (std::get<1>(info.param) == Visit::Built ? "_Built_" : "_Again_") +
                                    std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace tessaroute::testing
