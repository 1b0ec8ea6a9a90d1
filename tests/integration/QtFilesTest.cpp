#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "integration/RealIo.h"
#include "platform/QtFiles.h"

namespace tessaroute {
namespace {

// The Qt file adapter on a temporary folder.
struct QtFilesTest : ::testing::Test {
    std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    QTemporaryDir dir;
    QtFiles files;
    const Bytes image{0xA5, 0x5A, 0x00, 0xFF, 0x10};
};

TEST_F(QtFilesTest, WritesAndReadsWholeFiles) {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(files.write(path("merged.fw"), image));
    EXPECT_EQ(files.read(path("merged.fw")), image);

    const Bytes shorter{0x01};
    ASSERT_TRUE(files.write(path("merged.fw"), shorter));
    EXPECT_EQ(files.read(path("merged.fw")), shorter) << "replaced, not overwritten in place";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"merged.fw"}) << "no temporary file left";

    ASSERT_TRUE(files.write(path("empty.bin"), Bytes{}));
    EXPECT_EQ(files.read(path("empty.bin")), Bytes{});
}

TEST_F(QtFilesTest, AFailedWriteLeavesTheOldFileAndAMissingFileReadsAsNothing) {
    ASSERT_TRUE(files.write(path("edid.bin"), image));
    // A path under a file cannot be created: the write fails before anything is replaced.
    EXPECT_FALSE(files.write(path("edid.bin/inner.bin"), Bytes{0x01}));
    EXPECT_FALSE(files.write(path("no-such-folder/edid.bin"), Bytes{0x01}));
    EXPECT_EQ(files.read(path("edid.bin")), image);
    EXPECT_EQ(files.read(path("missing.bin")), std::nullopt);
    EXPECT_EQ(files.read(dir.path().toStdString()), std::nullopt) << "a folder is no file";
}

TEST_F(QtFilesTest, TheChooserAnswersOnceWhenItClosesWithoutBlocking) {
    int answers = 0;
    std::optional<std::string> chosen = std::string("untouched");
    files.chooseFileToOpen("EDID files (*.bin)", [&](std::optional<std::string> path) {
        ++answers;
        chosen = std::move(path);
    });
    EXPECT_EQ(answers, 0) << "opened with open(): the call returns at once";
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(testing::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<QFileDialog*>(w)) && dialog->isVisible()) return true;
        return false;
    }));
    EXPECT_EQ(dialog->nameFilters(), QStringList{"EDID files (*.bin)"});
    dialog->reject();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace tessaroute
