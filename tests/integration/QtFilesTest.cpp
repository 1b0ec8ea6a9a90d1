/*
 * Runs the Qt file adapter against a real temporary folder and a real file dialog. The reading
 * tests put ordinary files, links and special files in the folder, then compare the adapter's
 * answer with the kind and size of each. The writing tests check that a file is replaced as a
 * whole or left as it was. The dialog test needs a running Qt application, because it finds the
 * open dialog among the application's windows and closes it itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "integration/RealIo.h"
#include "platform/QtFiles.h"

namespace tessaroute {
namespace {

// The Qt file adapter on a temporary folder.
struct QtFilesTest : ::testing::Test {
    // Only joins the name to the folder and creates nothing, so a test can also name files that do
    // not exist.
    std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // Each test gets a fresh folder, which is removed with its contents when the fixture goes.
    QTemporaryDir dir;
    QtFiles files;
    static constexpr std::size_t kLimit = 256;
    const Bytes image{0xA5, 0x5A, 0x00, 0xFF, 0x10};
};

TEST_F(QtFilesTest, WritesAndReadsWholeFiles) {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(files.write(path("merged.fw"), image));
    EXPECT_EQ(files.read(path("merged.fw"), kLimit).contents(), image);

    // One byte over five: a write in place that did not cut the file would leave the last four
    // bytes of the first image behind.
    const Bytes shorter{0x01};
    ASSERT_TRUE(files.write(path("merged.fw"), shorter));
    EXPECT_EQ(files.read(path("merged.fw"), kLimit).contents(), shorter)
        << "replaced, not overwritten in place";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"merged.fw"}) << "no temporary file left";

    // An empty file is a valid result of zero bytes, not a failed read.
    ASSERT_TRUE(files.write(path("empty.bin"), Bytes{}));
    EXPECT_EQ(files.read(path("empty.bin"), kLimit).contents(), Bytes{});
}

TEST_F(QtFilesTest, AFailedWriteLeavesTheOldFile) {
    ASSERT_TRUE(files.write(path("edid.bin"), image));
    // A path under a file cannot be created: the write fails before anything is replaced.
    EXPECT_FALSE(files.write(path("edid.bin/inner.bin"), Bytes{0x01}));
    EXPECT_FALSE(files.write(path("no-such-folder/edid.bin"), Bytes{0x01}));
    EXPECT_EQ(files.read(path("edid.bin"), kLimit).contents(), image);
}

// Every kind of path a hostile operator or script could hand over, read with a limit of 256 bytes.
// What is no regular file is refused without opening it for reading (a FIFO with no writer would
// block that open for good); a larger file is refused by its size, unread.
TEST_F(QtFilesTest, ReadsOnlyRegularFilesWithinTheLimitAndNeverBlocks) {
    using P = FileRead::Problem;
    // The two sides of the limit: 256 bytes must still be read, 257 must be refused.
    ASSERT_TRUE(files.write(path("edid.bin"), Bytes(kLimit, 0x5A)));
    ASSERT_TRUE(files.write(path("large.bin"), Bytes(kLimit + 1, 0x5A)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.bin")).constData(), 0600), 0);
    // The links check that a path is judged by what it points to: this one must be reported as a
    // pipe, while the link to edid.bin must read like the file itself.
    ASSERT_TRUE(QFile::link(dir.filePath("pipe.bin"), dir.filePath("pipe-link.bin")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zero.bin")));
    ASSERT_TRUE(QFile::link(dir.filePath("edid.bin"), dir.filePath("edid-link.bin")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.bin")));
    {
        // Sparse: three gigabytes on paper, nothing on disk; refused by its size in no time.
        QFile sparse(dir.filePath("sparse.bin"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // 3LL << 30 is 3221225472, more than a signed 32-bit number holds, so the size must be
        // carried in a wider type to be reported correctly.
        ASSERT_TRUE(sparse.resize(3LL << 30));
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.filePath("socket.bin"));
    // sun_path is a small fixed array. Strictly less leaves room for the closing null, which the
    // zeroed address already holds.
    ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder; the socket never needs to listen.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        P problem;
        std::uint64_t size;
        const char* reason;
    };
    const Case kCases[] = {
        {"edid.bin", P::None, 0, ""},
        {"edid-link.bin", P::None, 0, ""},
        {"large.bin", P::TooLarge, kLimit + 1, "257 bytes, more than 256"},
        {"sparse.bin", P::TooLarge, 3ULL << 30, "3221225472 bytes, more than 256"},
        {"pipe.bin", P::NotRegular, 0, "a named pipe, not a regular file"},
        {"pipe-link.bin", P::NotRegular, 0, "a named pipe, not a regular file"},
        {"zero.bin", P::NotRegular, 0, "a character device, not a regular file"},
        {"socket.bin", P::NotRegular, 0, "a socket, not a regular file"},
        {"folder.bin", P::NotRegular, 0, "a folder, not a regular file"},
        {"missing.bin", P::Missing, 0, "no such file"},
        {"edid.bin/inner.bin", P::Missing, 0, "no such file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FileRead read = files.read(path(c.name), kLimit);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.reason(kLimit), c.reason);
        // A file that is too large is refused but does not count as unreadable; the other problems
        // do.
        EXPECT_EQ(read.unreadable(), c.problem != P::None && c.problem != P::TooLarge);
        if (c.problem == P::TooLarge) {
            // The size column is compared only for files that are too large; the zeros in the
            // other rows are fillers.
            EXPECT_EQ(read.size, c.size);
        }
        // Both readable rows lead to edid.bin, which is exactly kLimit bytes long. A refused read
        // must hand over no bytes at all, not a cut-off beginning.
        EXPECT_EQ(read.bytes.size(), c.problem == P::None ? kLimit : 0u);
    }
    ::close(socket);
}

TEST_F(QtFilesTest, AFileThatCannotBeOpenedIsRefusedAsSuch) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens any file";
    ASSERT_TRUE(files.write(path("locked.bin"), image));
    // Write permission alone leaves the owner unable to read. The file exists and is a regular
    // one, so only opening it can fail.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("locked.bin"), QFileDevice::WriteOwner));
    EXPECT_EQ(files.read(path("locked.bin"), kLimit).problem, FileRead::Problem::CannotOpen);
}

TEST_F(QtFilesTest, TheChooserAnswersOnceWhenItClosesWithoutBlocking) {
    int answers = 0;
    // Starts with a value so that the nullopt expected at the end can only have come from the
    // callback.
    std::optional<std::string> chosen = std::string("untouched");
    files.chooseFileToOpen("EDID files (*.bin)", [&](std::optional<std::string> path) {
        ++answers;
        chosen = std::move(path);
    });
    EXPECT_EQ(answers, 0) << "opened with open(): the call returns at once";
    QFileDialog* dialog = nullptr;
    // The cast gives null for other widgets, so when the wait succeeds, dialog is left pointing at
    // the visible file dialog.
    ASSERT_TRUE(testing::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<QFileDialog*>(w)) && dialog->isVisible()) return true;
        return false;
    }));
    EXPECT_EQ(dialog->nameFilters(), QStringList{"EDID files (*.bin)"});
    // A QPointer turns null when its object is deleted, so it can be asked about the dialog after
    // the plain pointer has become invalid.
    const QPointer<QFileDialog> closed = dialog;
    // Closing by reject stands for the operator cancelling: the callback must have run once by the
    // time this returns, with no path.
    dialog->reject();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(chosen, std::nullopt);
    // The dialog deletes itself; until it has, its folder-reading thread may outlive the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the closed dialog is deleted, not kept";
}

}  // namespace
}  // namespace tessaroute
