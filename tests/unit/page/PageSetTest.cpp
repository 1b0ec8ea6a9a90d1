/*
 * Checks that each page is built on its first request with a serial port of its own, and that a
 * later request returns the same object. It then follows a serial failure from the window logic to
 * the General page, which must run its own COM disconnect. Both tests pick ports out of the rig by
 * order of creation, so the order in which pages are requested decides which port is whose.
 */
#include <gtest/gtest.h>

#include "edid/EdidPage.h"
#include "firmware/FirmwarePage.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "shell/PageHost.h"
#include "support/Fakes.h"
#include "support/PlaceholderPage.h"

namespace tessaroute::testing {
namespace {

// The program's page set on the application rig.
struct PageSetTest : ::testing::Test, AppRig {};

TEST_F(PageSetTest, BuildsEachPageOnceOnFirstUseWithItsOwnPortAndKeepsIt) {
    for (PageId id : kPageIds) EXPECT_EQ(pages.created(id), nullptr);

    GeneralPage& general = pages.get<GeneralPage>(PageId::General);
    EXPECT_EQ(serialPorts.made.size(), 1u);
    EXPECT_EQ(&pages.ensure(PageId::General), &general);
    EXPECT_EQ(serialPorts.made.size(), 1u) << "built once";

    MatrixPage& matrix = pages.get<MatrixPage>(PageId::Matrix);
    ASSERT_EQ(serialPorts.made.size(), 2u);
    EXPECT_EQ(&general.link().serial(), serialPorts.made[0]);
    EXPECT_EQ(&matrix.link().serial(), serialPorts.made[1]);
    EXPECT_NE(dynamic_cast<EdidPage*>(&pages.ensure(PageId::Edid)), nullptr);
    EXPECT_NE(dynamic_cast<FirmwarePage*>(&pages.ensure(PageId::Firmware)), nullptr);
    // The General page exists by now, so the null comes from asking for it as the wrong type.
    EXPECT_EQ(pages.find<MatrixPage>(PageId::General), nullptr);
}

TEST_F(PageSetTest, TheGeneralPageIsWiredToTheMainWindowAsItIsBuilt) {
    struct NoWindow : PageHost {
        void showOnly(PageId) override {}
    } window;
    // Attached before the first request, since the page is wired while it is built.
    logic.attach(pages, window);
    GeneralPage& general = pages.get<GeneralPage>(PageId::General);
    serialPorts.made[0]->presentPorts = {{3, true}};
    probe.present = {3};
    clock.advance(GeneralPage::kPortProbeMs);
    general.selectPort(0);
    general.comConnectClicked();
    ASSERT_TRUE(state.comOpen);

    logic.notify(Notification::Configure, MainWindowLogic::kSerialFailure);
    EXPECT_FALSE(state.comOpen);
    EXPECT_EQ(general.comButtonText(), GeneralPage::kConnectText) << "the page's own COM disconnect ran";
}

}  // namespace
}  // namespace tessaroute::testing
