#include "platform/PortDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace tessaroute {

namespace {

struct DefaultRange {
    int first;
    int last;
    const char* prefix;
};
constexpr DefaultRange kDefaultTable[] = {
    {1, 4, "/dev/ttyS"},
    {5, 12, "/dev/ttyUSB"},
    {13, 19, "/dev/ttyACM"},
};

QString portDirectory() {
    return qEnvironmentVariable("TESSAROUTE_PORT_DIR");
}

#ifndef Q_OS_WIN
// /dev/ttyS0..3 exist whether or not a UART is fitted; the kernel's port type tells, without
// opening the device (type 0 means no UART).
bool uartFitted(const QString& device) {
    const QString name = QFileInfo(device).fileName();
    if (!name.startsWith(QLatin1String("ttyS"))) return true;
    QFile type(QStringLiteral("/sys/class/tty/%1/type").arg(name));
    if (!type.open(QIODevice::ReadOnly)) return false;
    return type.readAll().trimmed() != "0";
}

// The port numbers that entries of the port directory are named for, from one listing.
std::vector<int> listedNumbers(const QString& dir) {
    std::vector<int> numbers;
    DIR* listing = ::opendir(QFile::encodeName(dir).constData());
    if (!listing) return numbers;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        bool ok = false;
        const int number = name.startsWith(QLatin1String("COM")) ? name.mid(3).toInt(&ok) : 0;
        if (ok && PortDirectory::portName(number) == name) numbers.push_back(number);
    }
    ::closedir(listing);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
#endif

}  // namespace

QString PortDirectory::portName(int number) {
    return QStringLiteral("COM%1").arg(number);
}

QString PortDirectory::devicePath(int number) {
    if (number < kFirstPort || number > kLastPort) return {};
    const QString dir = portDirectory();
    if (!dir.isEmpty()) return dir + QLatin1Char('/') + portName(number);
#ifdef Q_OS_WIN
    return portName(number);
#else
    for (const auto& range : kDefaultTable)
        if (number >= range.first && number <= range.last)
            return QString::fromLatin1(range.prefix) + QString::number(number - range.first);
    return {};
#endif
}

QString PortDirectory::canonicalDevice(int number) {
    const QString path = devicePath(number);
    if (path.isEmpty()) return {};
#ifdef Q_OS_WIN
    return path;
#else
    return QFileInfo(path).canonicalFilePath();
#endif
}

std::optional<int> PortDirectory::entryOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const QString device = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    if (device.isEmpty()) return std::nullopt;
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (canonicalDevice(n) == device) return n;
    return std::nullopt;
}

#ifndef Q_OS_WIN
namespace {

// The checks after the entry was found to name a character device that resolves to `device`.
std::optional<PortInfo> usablePort(int number, const QString& path, const QString& device) {
    if (device.isEmpty()) return std::nullopt;
    const QByteArray native = QFile::encodeName(device);
    if (::access(native.constData(), R_OK | W_OK) != 0) return std::nullopt;
    if (portDirectory().isEmpty() && !uartFitted(device)) return std::nullopt;
    std::string description = path == device ? std::string() : path.toStdString();
    return PortInfo{number, device.toStdString(), description};
}

// Most entries are absent: one stat (links followed) tells before the path is resolved link by link.
bool namesCharacterDevice(const QString& path, struct stat& st) {
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace
#endif

std::optional<PortInfo> PortDirectory::probe(int number) {
#ifdef Q_OS_WIN
    const QString device = canonicalDevice(number);
    if (device.isEmpty()) return std::nullopt;
    for (const auto& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(device, Qt::CaseInsensitive) == 0)
            return PortInfo{number, device.toStdString(), info.description().toStdString()};
    return std::nullopt;
#else
    const QString path = devicePath(number);
    struct stat st {};
    if (!namesCharacterDevice(path, st)) return std::nullopt;
    return usablePort(number, path, canonicalDevice(number));
#endif
}

#ifdef Q_OS_WIN
std::optional<PortInfo> PortDirectory::probeKnown(int number) {
    return probe(number);
}
#else
std::optional<PortInfo> PortDirectory::probeKnown(int number) {
    const QString path = devicePath(number);
    struct stat st {};
    if (!namesCharacterDevice(path, st)) {
        resolved_.erase(number);
        return std::nullopt;
    }
    Resolved& known = resolved_[number];
    const auto node = static_cast<std::uint64_t>(st.st_ino);
    const auto fileSystem = static_cast<std::uint64_t>(st.st_dev);
    if (known.device.isEmpty() || known.node != node || known.fileSystem != fileSystem)
        known = {node, fileSystem, canonicalDevice(number)};
    return usablePort(number, path, known.device);
}

const std::vector<int>& PortDirectory::listed(const QString& dir) {
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
        listing_ = {};
        return listing_.numbers;
    }
    const std::int64_t modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // A listing taken within a second of a change may miss a second change with the same time
    // stamp on a coarse file system; it is only kept once the directory has been quiet longer.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = now.tv_sec - st.st_mtim.tv_sec > 1;
    if (modified != listing_.modifiedNs) {
        listing_.numbers = listedNumbers(dir);
        listing_.modifiedNs = settled ? modified : -1;
    }
    return listing_.numbers;
}
#endif

std::vector<PortInfo> PortDirectory::presentPorts() {
    std::vector<PortInfo> ports;
#ifndef Q_OS_WIN
    // A port directory is listed once a pass rather than asked nineteen times.
    const QString dir = portDirectory();
    if (!dir.isEmpty()) {
        for (int n : listed(dir))
            if (n >= kFirstPort && n <= kLastPort)
                if (auto info = probeKnown(n)) ports.push_back(*info);
        return ports;
    }
#endif
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (auto info = probeKnown(n)) ports.push_back(*info);
    return ports;
}

}  // namespace tessaroute
