/*
 * Reads whole files up to a caller's limit and replaces files atomically, reporting failures as
 * values. A read looks at the path first, opens it only if it is a regular file within the limit,
 * and counts the bytes it really gets, since a file can grow after its size was taken. The Unix
 * branch also repeats the check on the opened descriptor; the other branch relies on Qt's file
 * classes. The choosers here answer "nothing chosen" at once.
 */
#include "platform/QtFileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessaroute {

namespace {

using Problem = FileRead::Problem;

#ifdef Q_OS_UNIX
std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "a special file";
}

// ENOTDIR counts as missing too: in "a/b" where "a" is a plain file, "b" cannot exist.
FileRead failedWith(int error) {
    return FileRead::refused(error == ENOENT || error == ENOTDIR ? Problem::Missing : Problem::CannotOpen);
}

// Regular and within the limit, or why not.
std::optional<FileRead> refusalOf(const struct stat& st, std::size_t maxBytes) {
    if (!S_ISREG(st.st_mode)) return FileRead::refused(Problem::NotRegular, 0, kindOf(st.st_mode));
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return FileRead::tooLarge(static_cast<std::uint64_t>(st.st_size));
    return std::nullopt;
}

// Closes the descriptor on whichever return path readBounded takes. Copying is deleted because two
// owners would close the same number twice, perhaps after it had been reused for another file.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

FileRead readBounded(const std::string& path, std::size_t maxBytes) {
    const QByteArray name = QFile::encodeName(QString::fromStdString(path));
    struct stat st {};
    // Looked at before it is opened: opening a device may act on it (a tty raises its modem lines).
    if (::stat(name.constData(), &st) != 0) return failedWith(errno);
    if (auto refusal = refusalOf(st, maxBytes)) return *refusal;
    // Should a pipe take the file's place meanwhile, this open still returns at once.
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return failedWith(errno);
    // What was opened is what is read.
    if (::fstat(fd.get(), &st) != 0) return FileRead::refused(Problem::ReadFailed);
    // st now describes the opened file, so this size, not the one from the first look, sets the
    // buffer below.
    if (auto refusal = refusalOf(st, maxBytes)) return *refusal;

    // One byte past the limit tells a file that grew since it was looked at.
    Bytes bytes(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), maxBytes) + 1);
    std::size_t got = 0;
    // One read may return less than asked, so the loop goes on until end of file or a full buffer.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the call before any data came; nothing is lost by asking again.
            if (errno == EINTR) continue;
            return FileRead::refused(Problem::ReadFailed);
        }
        got += static_cast<std::size_t>(n);
        // A full buffer means the file held more than its stated size. With a size of 100 and a
        // limit of 1000 the buffer grows from 101 to 202, 404, 808 and then 1001. Once 1001 bytes
        // are in, it stays full and the loop ends.
        if (got == bytes.size() && got <= maxBytes) bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
    }
    // The size reported here is limit plus one, a lower bound, because reading stopped there.
    if (got > maxBytes) return FileRead::tooLarge(got);
    bytes.resize(got);
    return FileRead::of(std::move(bytes));
}
#else
FileRead readBounded(const std::string& path, std::size_t maxBytes) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return FileRead::refused(Problem::Missing);
    if (!info.isFile()) return FileRead::refused(Problem::NotRegular, 0, info.isDir() ? "a folder" : "");
    if (static_cast<std::uint64_t>(info.size()) > maxBytes)
        return FileRead::tooLarge(static_cast<std::uint64_t>(info.size()));
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return FileRead::refused(Problem::CannotOpen);
    // Asking for one byte more than the limit reveals an oversized file without loading all of it.
    const QByteArray data = file.read(static_cast<qint64>(maxBytes) + 1);
    // A failed read also returns an empty array, so the error state is what tells it from an empty
    // file.
    if (file.error() != QFileDevice::NoError) return FileRead::refused(Problem::ReadFailed);
    if (static_cast<std::size_t>(data.size()) > maxBytes) return FileRead::tooLarge(data.size());
    return FileRead::of(Bytes(data.begin(), data.end()));
}
#endif

}  // namespace

void QtFileStore::chooseFileToOpen(const std::string&, Answer answer) {
    answer(std::nullopt);
}

void QtFileStore::choosePathToSave(const std::string&, Answer answer) {
    answer(std::nullopt);
}

FileRead QtFileStore::read(const std::string& path, std::size_t maxBytes) {
    return readBounded(path, maxBytes);
}

bool QtFileStore::write(const std::string& path, ByteView bytes) {
    // The bytes go to a temporary file that takes the target's name only in commit(), so a failure
    // before then leaves an existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tessaroute
