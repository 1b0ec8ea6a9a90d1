/*
 * Checks that stored text survives on disk and comes back unchanged. One test writes through one
 * store object and reads through a fresh one on the same path; the other reads an INI file written
 * as raw bytes, which pins down the key layout and value form the adapter has to accept.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "page/Settings.h"
#include "platform/QtSettings.h"

namespace tessaroute {
namespace {

// The QSettings adapter on an INI file of a temporary folder, read again as a later run would.
struct QtSettingsTest : ::testing::Test {
    QString file() const { return dir.filePath(QStringLiteral("tessaroute.conf")); }
    std::unique_ptr<QtSettings> nextRun() { return std::make_unique<QtSettings>(file()); }

    QTemporaryDir dir;
};

TEST_F(QtSettingsTest, ValuesComeBackInTheNextRun) {
    ASSERT_TRUE(dir.isValid());
    {
        // Destroyed at the end of this scope, before the next store opens the same path.
        QtSettings first(file());
        first.setValue(stored::kLinkMode, "TCP");
        first.setValue(stored::kWindowPosition, "-40,12");
        first.setValue(stored::presetKey(3, stored::kPresetName), "会议室 2");
        first.setValue(stored::presetKey(3, stored::kPresetInputs), "1,2,,,,,,8");
    }
    auto next = nextRun();
    EXPECT_EQ(next->value(stored::kLinkMode), "TCP");
    EXPECT_EQ(next->value(stored::kWindowPosition), "-40,12");
    EXPECT_EQ(next->value(stored::presetKey(3, stored::kPresetName)), "会议室 2");
    EXPECT_EQ(next->value(stored::presetKey(3, stored::kPresetInputs)), "1,2,,,,,,8");
    // A key never written reads as no value, not as an empty string.
    EXPECT_EQ(next->value(stored::kComEntry), std::nullopt);
}

TEST_F(QtSettingsTest, AFileEditedByHandReadsAsItsText) {
    ASSERT_TRUE(dir.isValid());
    QFile ini(file());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // QSettings by itself parses unquoted commas as a list, yet the value must come back as the
    // one text "3,3,3,3,5,5,5,5".
    ini.write("[link]\nmode=COM\ncomEntry=COM3\n[presets]\n1\\inputs=3,3,3,3,5,5,5,5\n1\\name=Stage\n");
    ini.close();
    auto next = nextRun();
    EXPECT_EQ(next->value(stored::kLinkMode), "COM");
    EXPECT_EQ(next->value(stored::kComEntry), "COM3");
    EXPECT_EQ(next->value(stored::presetKey(1, stored::kPresetInputs)), "3,3,3,3,5,5,5,5");
    EXPECT_EQ(next->value(stored::presetKey(1, stored::kPresetName)), "Stage");
}

}  // namespace
}  // namespace tessaroute
