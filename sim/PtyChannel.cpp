/*
 * Serves one link through a pseudo-terminal on Unix. open() creates the pair, links the slave's
 * name at linkPath_ and sets up two notifiers; from then on onReadable() turns input into
 * received(), while send() queues in pending_ and onWritable() drains it. closeDevice() undoes
 * whatever part of open() was done and may run twice, so failures, closeLink() and the destructor
 * share it. On other systems open() fails and the object stays idle.
 */
#include "sim/PtyChannel.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcSimSerial, "tessaroute.sim.serial", QtInfoMsg)

namespace tessaroute::sim {

namespace {

constexpr int kReadChunk = 1024;
constexpr int kRetryAfterEioMs = 100;
// What the program has not read stays in the terminal's queue; beyond this the simulator drops.
constexpr qsizetype kMaxPending = qsizetype{64} * 1024;

// Reads errno, so nothing that can change it may run first; open() builds the message before
// fail() calls closeDevice().
[[maybe_unused]] QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(what, strerror(errno));
}

}  // namespace

PtyChannel::PtyChannel(QString linkPath, QObject* parent)
    : SimChannel("serial", parent), linkPath_(std::move(linkPath)) {}

PtyChannel::~PtyChannel() {
    closeDevice();
}

void PtyChannel::closeLink() {
    qCDebug(lcSimSerial) << linkPath_ << "vanishes";
    closeDevice();
    // Half a frame from the old terminal must not join bytes from the new one, and the reply count
    // starts over.
    gatherer = FrameGatherer();
    repliesSent = 0;
    QString error;
    if (!open(&error)) qCDebug(lcSimSerial) << "reopen failed:" << error;
}

void PtyChannel::send(const QByteArray& bytes) {
    if (master_ < 0) return;
    // A reply is queued whole or not at all: with 65,530 bytes waiting, a 13-byte reply would pass
    // 65,536 and is dropped.
    if (pending_.size() + bytes.size() > kMaxPending) return;
    pending_.append(bytes);
    onWritable();
}

#ifdef Q_OS_UNIX

bool PtyChannel::open(QString* error) {
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        closeDevice();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return fail(systemError("posix_openpt"));
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (::grantpt(master_) != 0) return fail(systemError("grantpt"));
    if (::unlockpt(master_) != 0) return fail(systemError("unlockpt"));
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail(systemError("ptsname"));
    devicePath_ = QString::fromLocal8Bit(name);

    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) return fail(systemError("open slave"));
    termios tio{};
    // Raw mode keeps the terminal from echoing replies back to the master and from translating
    // bytes such as CR and LF inside binary frames.
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }

    const QByteArray link = QFile::encodeName(linkPath_);
    const QFileInfo existing(linkPath_);
    // Tested before exists(), which is false for a link whose terminal has gone.
    if (existing.isSymLink()) {
        ::unlink(link.constData());  // left behind by an earlier run
    } else if (existing.exists()) {
        return fail(QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath_));
    }
    if (::symlink(name, link.constData()) != 0) return fail(systemError("symlink"));

    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &PtyChannel::onReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    // Off until onWritable() has bytes left over; an idle terminal is writable and would fire
    // without pause.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyChannel::onWritable);
    qCDebug(lcSimSerial) << linkPath_ << "->" << devicePath_;
    return true;
}

void PtyChannel::closeDevice() {
    // Notifiers stop before the descriptors close, since the system may reuse those numbers at
    // once for something else.
    for (QSocketNotifier* n : {readNotifier_.data(), writeNotifier_.data()}) {
        if (!n) continue;
        n->setEnabled(false);
        n->deleteLater();  // may be inside its own activated signal
    }
    readNotifier_.clear();
    writeNotifier_.clear();
    // Must run before devicePath_ is cleared: the link is removed only while it still points to
    // this terminal, not once something else has replaced it.
    if (!devicePath_.isEmpty() && QFileInfo(linkPath_).symLinkTarget() == devicePath_)
        ::unlink(QFile::encodeName(linkPath_).constData());
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
    devicePath_.clear();
    pending_.clear();
}

void PtyChannel::onReadable() {
    QByteArray data;
    char buffer[kReadChunk];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // EIO: no slave open. Ours should prevent it; if not, look again later instead of spinning.
        qCDebug(lcSimSerial) << linkPath_ << "read:" << (n < 0 ? strerror(errno) : "end of file");
        if (readNotifier_) {
            readNotifier_->setEnabled(false);
            // closeLink() may replace the notifier during the 100 ms; the guarded pointer then no
            // longer leads to a deleted object.
            QPointer<QSocketNotifier> notifier = readNotifier_;
            QTimer::singleShot(kRetryAfterEioMs, this, [notifier] {
                if (notifier) notifier->setEnabled(true);
            });
        }
        break;
    }
    // Comes last because a receiver may call closeLink() from here, which closes master_ and
    // replaces the notifiers.
    if (!data.isEmpty()) emit received(data);
}

void PtyChannel::onWritable() {
    while (master_ >= 0 && !pending_.isEmpty()) {
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n > 0) {
            pending_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        qCDebug(lcSimSerial) << linkPath_ << "write:" << strerror(errno);
        // Any other error gives up the queue, which also ends the loop.
        pending_.clear();
    }
    if (writeNotifier_) writeNotifier_->setEnabled(master_ >= 0 && !pending_.isEmpty());
}

#else  // no pseudo-terminals: the simulator serves TCP and UDP only

bool PtyChannel::open(QString* error) {
    if (error) *error = QStringLiteral("pseudo-terminals need a POSIX system");
    return false;
}

void PtyChannel::closeDevice() {}
void PtyChannel::onReadable() {}
void PtyChannel::onWritable() {}

#endif

}  // namespace tessaroute::sim
