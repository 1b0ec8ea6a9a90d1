#pragma once

// Helpers of the real-I/O tests: pseudo-terminals, bounded waits on the event loop, open
// descriptors and CPU time of this process.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <cerrno>
#include <functional>

#include "link/Bytes.h"

namespace tessaroute::testing {

// A loopback address of this process alone: ctest runs every test in its own process, so tests
// running side by side, in this checkout or another, never meet on port 8000. 127.1.0.0 to 127.64.255.255,
// never a broadcast.
inline QString loopbackOfThisProcess() {
    const auto pid = static_cast<quint64>(QCoreApplication::applicationPid());
    return QStringLiteral("127.%1.%2.%3")
        .arg(1 + ((pid >> 16) & 0x3F))
        .arg((pid >> 8) & 0xFF)
        .arg(pid & 0xFF);
}

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
// The loop blocks between checks, so waiting costs no CPU. The limit only bounds a failure: on a
// loaded machine (sanitizers, a parallel suite on two cores) real links can take seconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    if (done()) return true;
    QEventLoop loop;
    QDeadlineTimer deadline(ms);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done();
}

// Lets the event loop run for `ms` (to see that something does not happen), blocking in the loop
// rather than spinning.
inline void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time (user + system) this process has used, in milliseconds.
inline double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// How many of this process's descriptors are open on `path`.
inline int openDescriptorsOn(const QString& path) {
    int count = 0;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (!canonical.isEmpty() && fd.symLinkTarget() == canonical) ++count;
    return count;
}

// A pseudo-terminal whose slave is linked as DIR/COMn; the test holds the master.
class Pty {
  public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128] = {};
        if (::ptsname_r(master_, name, sizeof name) == 0) slave_ = QString::fromLocal8Bit(name);
        // Raw from the start, so nothing is echoed or translated before the port is opened.
        const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        if (fd >= 0) ::close(fd);
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool valid() const { return master_ >= 0 && !slave_.isEmpty(); }
    const QString& slavePath() const { return slave_; }
    // For a peer that reads and answers on the master itself.
    int masterFd() const { return master_; }
    bool linkAs(const QString& path) const {
        return ::symlink(QFile::encodeName(slave_).constData(), QFile::encodeName(path).constData()) == 0;
    }

    void write(ByteView bytes) const {
        [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
    }
    // What the port has sent so far, waiting (on the event loop) until `count` bytes have come.
    Bytes readAtLeast(std::size_t count, int ms = 3000) {
        waitFor(
            [&] {
                drain();
                return received_.size() >= count;
            },
            ms);
        return received_;
    }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    void drain() {
        std::uint8_t buffer[256];
        while (master_ >= 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            received_.insert(received_.end(), buffer, buffer + n);
        }
    }

    int master_ = -1;
    QString slave_;
    Bytes received_;
};

}  // namespace tessaroute::testing
