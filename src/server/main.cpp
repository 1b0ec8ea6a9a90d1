// tessaroute-server: the program's page logic on QCoreApplication, one session per matrix, served
// over HTTP and WebSocket.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTime>

#include <cstdio>
#include <memory>

#include "cli/CliNames.h"
#include "cli/GuardedMain.h"
#include "names/NamesFile.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtFileStore.h"
#include "platform/QtSerialPort.h"
#include "platform/QtSettings.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "server/HttpAdapter.h"
#include "server/MatrixSession.h"
#include "server/ServerApi.h"
#include "server/ServerOptions.h"
#include "shell/Version.h"

using namespace tessaroute;
using namespace tessaroute::server;

namespace {

// Exit status when the options, the token file or the names file are refused; a failed listen ends
// with kFailure instead, so a caller can tell the two apart.
constexpr int kUsage = 64;
constexpr int kFailure = 1;
constexpr off_t kMaxTokenBytes = 4096;
constexpr off_t kMaxNamesBytes = off_t{64} * 1024;

// A regular file of at most `limit` bytes, read without blocking on a FIFO or a device; `ownerOnly`
// also refuses one that others may read. The reason when refused.
std::variant<std::string, std::string> readSmallFile(const std::string& path, off_t limit, bool ownerOnly) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before fstat can
    // refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::variant<std::string, std::string>(std::in_place_index<0>, path + ": cannot be opened");
    // The checks look at the open descriptor, not the path, so they describe the very file that is
    // read below. The limit is inclusive: with 4096, a file of 4096 bytes passes and one of 4097
    // is refused. For ownerOnly, mode 0600 leaves no group or other bits and passes, while 0640
    // leaves 040 and is refused.
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = path + ": not a regular file";
    else if (st.st_size > limit)
        why = path + ": too large";
    else if (ownerOnly && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        why = path + ": others may read it (chmod 600 " + path + ")";
    std::string text;
    if (why.empty()) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        if (got < 0) why = path + ": cannot be read";
        // Cut to the bytes that arrived, which can be fewer than fstat reported. An empty file is
        // no error here and yields an empty text.
        text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Both alternatives are strings, so only the index tells them apart: 0 holds the reason, 1 the
    // contents. Callers must test index(), as a lookup by type would not compile.
    if (!why.empty()) return std::variant<std::string, std::string>(std::in_place_index<0>, why);
    return std::variant<std::string, std::string>(std::in_place_index<1>, text);
}

std::variant<std::string, QByteArray> readToken(const std::string& path) {
    const auto read = readSmallFile(path, kMaxTokenBytes, true);
    if (read.index() == 0) return "--token-file " + std::get<0>(read);
    // Trimming drops the newline an editor leaves at the end; a file of nothing but white space
    // becomes empty and is refused next.
    const QByteArray token = QByteArray::fromStdString(std::get<1>(read)).trimmed();
    if (token.isEmpty()) return "--token-file " + path + ": empty";
    // Spaces and control characters inside the word are refused, so "abc def" fails at its space.
    // Bytes above 127 fail as well: they are negative where char is signed, and above '~' where it
    // is not.
    for (char c : token)
        if (c <= ' ' || c > '~') return "--token-file " + path + ": the token is one word of printable ASCII";
    return token;
}

// Each matrix's own link adapters.
struct MatrixRig {
    MatrixChoice choice;
    QtTcpLink tcp;
    std::unique_ptr<QtSerialPortFactory> serialPorts;
    QtDiscoverySocket discovery;
    // Declared last so that it is destroyed first, while the link adapters it was given still
    // exist.
    std::unique_ptr<MatrixSession> session;
};

// Settles the options, token and names before any session is built, and starts the sessions only
// once the port is open. The locals are destroyed in reverse order, so what later ones refer to
// must be declared earlier.
int runServer(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaroute-server"));
    QCoreApplication::setApplicationVersion(QLatin1String(tessaroute::kVersion));

    const auto parsed = parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessaroute-server: %s (see --help)\n", why->c_str());
        return kUsage;
    }
    const auto& options = std::get<ServerOptions>(parsed);
    // Help is looked at before version, so giving both prints the help only.
    if (options.help) {
        std::fputs(serverHelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tessaroute-server %s\n", tessaroute::kVersion);
        return 0;
    }

    // QHostAddress parses numeric addresses and resolves no names. Text it cannot parse gives a
    // null address, which is not loopback and so needs a token below.
    const QHostAddress listenAddress(QString::fromStdString(options.listenHost));
    QByteArray token;
    if (!options.tokenFile.empty()) {
        const auto read = readToken(options.tokenFile);
        if (const auto* why = std::get_if<std::string>(&read)) {
            std::fprintf(stderr, "tessaroute-server: %s\n", why->c_str());
            return kUsage;
        }
        token = std::get<QByteArray>(read);
    } else if (!listenAddress.isLoopback()) {
        std::fprintf(stderr,
                     "tessaroute-server: listening beyond loopback needs --token-file (every client there "
                     "could switch the matrix)\n");
        return kUsage;
    }

    // Stays unset without a names file, which is different from a file that was read: unset makes
    // each matrix load its own names from the settings.
    std::optional<MatrixNames> fileNames;
    if (!options.namesFile.empty()) {
        const auto read = readSmallFile(options.namesFile, kMaxNamesBytes, false);
        if (read.index() == 0) {
            std::fprintf(stderr, "tessaroute-server: --names %s\n", std::get<0>(read).c_str());
            return kUsage;
        }
        auto names = importNames(std::get<1>(read));
        if (const auto* why = std::get_if<std::string>(&names)) {
            std::fprintf(stderr, "tessaroute-server: --names %s: %s\n", options.namesFile.c_str(),
                         why->c_str());
            return kUsage;
        }
        fileNames = std::get<MatrixNames>(names);
    }

    // The program's names and presets, only read: the server changes none of its settings.
    const QtSettings settings;
    // The timers, files and settings are declared before the rigs, so they outlive the sessions
    // that are handed them.
    QtTimerFactory timers;
    QtFileStore files;
    // Queued, so the function runs on a later turn of the event loop and never inside the caller,
    // even on the same thread.
    const auto post = [&app](std::function<void()> f) {
        QMetaObject::invokeMethod(&app, std::move(f), Qt::QueuedConnection);
    };
    // Milliseconds since local midnight: 01:00 gives 3600000, and the value drops back to 0 at the
    // next midnight, so it does not rise steadily.
    const auto clock = [] { return static_cast<std::int64_t>(QTime::currentTime().msecsSinceStartOfDay()); };

    // Each rig lives on the heap, so its address holds when the vector grows; the callbacks and
    // the API keep plain pointers into it.
    std::vector<std::unique_ptr<MatrixRig>> rigs;
    std::vector<ServerApi::Matrix> matrices;
    for (const MatrixChoice& choice : options.matrices) {
        auto rig = std::make_unique<MatrixRig>();
        rig->choice = choice;
        MatrixRig* self = rig.get();
        rig->serialPorts = std::make_unique<QtSerialPortFactory>(
            [self] {
                if (self->session) self->session->serialFailed();
            },
            QtSerialPort::fixedDevice(choice.link.devicePath));
        const std::string namesKey = namesKeyIn(
            settings, cli::linkIdentity(choice.link, PortDirectory::entryOf(choice.link.devicePath)));
        // A names file applies to every matrix alike, each getting its own copy; otherwise the
        // names stored under this matrix's key are used.
        MatrixNames names = fileNames ? *fileNames : loadNames(settings, namesKey);
        rig->session = std::make_unique<MatrixSession>(
            SessionPlatform{timers, rig->tcp, *rig->serialPorts, rig->discovery, files, clock, post},
            choice.link, std::move(names), &settings, options.refreshSeconds, namesKey);
        // Only a borrowed pointer goes to the API; the rig, moved into rigs on the next line,
        // keeps the session alive.
        matrices.push_back({choice.id, choice.linkText, rig->session.get()});
        rigs.push_back(std::move(rig));
    }
    ServerApi api(matrices);

    HttpAdapter::Config config;
    config.address = listenAddress;
    config.port = static_cast<quint16>(options.listenPort);
    config.token = token;
    config.hosts.insert(QStringLiteral("localhost"));
    config.hosts.insert(listenAddress.toString());
    if (listenAddress == QHostAddress::AnyIPv4)
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol) config.hosts.insert(address.toString());
    for (const std::string& name : options.allowHosts) config.hosts.insert(QString::fromStdString(name));
    HttpAdapter adapter(config, [&api](const HttpRequest& request, const HttpAdapter::Respond& respond) {
        api.handle(request, respond);
    });
    QString listenError;
    // Listening comes before any session starts, so a port already in use ends the program without
    // a link having been started.
    if (!adapter.listen(&listenError)) {
        std::fprintf(stderr, "tessaroute-server: cannot listen on %s:%d: %s\n", options.listenHost.c_str(),
                     options.listenPort, qPrintable(listenError));
        return kFailure;
    }
    for (const auto& rig : rigs) {
        const std::string id = rig->choice.id;
        // The sink is set before start(), so events raised while starting already reach the
        // clients. The id is captured by value because the local ends with this loop pass.
        rig->session->setEventSink(
            [&api, &adapter, id](const MatrixEvent& event) { adapter.broadcast(api.eventJson(id, event)); });
        rig->session->start();
    }
    std::printf("listening on %s:%u\n", options.listenHost.c_str(), static_cast<unsigned>(adapter.port()));
    // Output to a pipe or file is buffered in full, and exec() does not return while the server
    // runs; without the flush, a waiting script would not see the line.
    std::fflush(stdout);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    return cli::guardedMain("tessaroute-server", [&] { return runServer(argc, argv); });
}
