#include "platform/PortDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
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

std::optional<PortInfo> PortDirectory::probe(int number) {
#ifdef Q_OS_WIN
    const QString device = canonicalDevice(number);
    if (device.isEmpty()) return std::nullopt;
    for (const auto& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(device, Qt::CaseInsensitive) == 0)
            return PortInfo{number, device.toStdString(), info.description().toStdString()};
    return std::nullopt;
#else
    // Twice a second, and most entries are absent: one stat (links followed) tells before the
    // path is resolved link by link.
    const QString path = devicePath(number);
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    const QString device = canonicalDevice(number);
    if (device.isEmpty()) return std::nullopt;
    const QByteArray native = QFile::encodeName(device);
    if (::access(native.constData(), R_OK | W_OK) != 0) return std::nullopt;
    if (portDirectory().isEmpty() && !uartFitted(device)) return std::nullopt;
    std::string description = path == device ? std::string() : path.toStdString();
    return PortInfo{number, device.toStdString(), description};
#endif
}

std::vector<PortInfo> PortDirectory::presentPorts() {
    std::vector<PortInfo> ports;
#ifndef Q_OS_WIN
    // A port directory is listed once a pass rather than asked nineteen times.
    const QString dir = portDirectory();
    if (!dir.isEmpty()) {
        for (int n : listedNumbers(dir))
            if (n >= kFirstPort && n <= kLastPort)
                if (auto info = probe(n)) ports.push_back(*info);
        return ports;
    }
#endif
    for (int n = kFirstPort; n <= kLastPort; ++n)
        if (auto info = probe(n)) ports.push_back(*info);
    return ports;
}

}  // namespace tessaroute
