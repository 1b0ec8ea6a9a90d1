// tessaroute-cli: the program's page logic on QCoreApplication, for scripts.
#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "cli/CliCommandLine.h"
#include "cli/CliNames.h"
#include "cli/CliSession.h"
#include "cli/GuardedMain.h"
#include "platform/LocalDayClock.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtFileStore.h"
#include "platform/QtSerialPort.h"
#include "platform/QtSettings.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "shell/Version.h"

using namespace tessaroute;
using namespace tessaroute::cli;

namespace {

// Ctrl-C presses, counted by the handler and taken up by the event loop.
volatile std::sig_atomic_t interrupts = 0;

// Only counts: printing or calling Qt from a signal handler is not async-signal-safe, so the poll
// timer in runCommandLine does the actual work.
void onInterrupt(int number) {
    // Some platforms put the default back before calling a handler.
    std::signal(number, onInterrupt);
    interrupts = interrupts + 1;
}

constexpr int kInterruptPollMs = 50;

// Results go to standard output and messages to standard error, so a script can pipe the results
// alone. Both are flushed after each line, because a piped standard output is otherwise buffered
// until it fills or the program ends.
class StreamOutput : public CliOutput {
  public:
    explicit StreamOutput(bool json) : json_(json) {}
    void result(const Result& result) override {
        std::fprintf(stdout, "%s\n", (json_ ? result.json() : result.text).c_str());
        std::fflush(stdout);
    }
    void message(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }

  private:
    bool json_;
};

// Usage errors, help and version return before any adapter or session is built. The adapters are
// locals declared before the session, so they are destroyed after it.
int runCommandLine(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaroute-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(tessaroute::kVersion));

    // The names the program keeps are only read here; what the command line downloads, and a
    // restore's names and presets, are kept beside them (CliPlatform::kept).
    QtSettings settings;
    const NamesOf namesOf = [&settings](const LinkChoice& link) {
        return loadNames(settings,
                         namesKeyIn(settings, linkIdentity(link, PortDirectory::entryOf(link.devicePath))));
    };
    // argv + 1 leaves out the program's name. The parser gets namesOf as a callback because the
    // link, and so the names that belong to it, are known only from the words being parsed.
    auto parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), namesOf);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessaroute-cli: %s (see --help)\n", error->c_str());
        return kUsage;
    }
    auto& run = std::get<Invocation>(parsed);
    if (run.help) {
        std::fputs(helpText().c_str(), stdout);
        return kDone;
    }
    if (run.version) {
        std::printf("tessaroute-cli %s\n", kVersion);
        return kDone;
    }

    StreamOutput output(run.json);
    // The serial factory needs its link-lost callback before the session exists. Until the session
    // is built the pointer is null, and the callback then skips the report but still exits with
    // kNoLink.
    CliSession* running = nullptr;
    QtSerialPortFactory serialPorts(
        [&running] {
            if (running) running->reportLinkLost();
            QCoreApplication::exit(kNoLink);
        },
        QtSerialPort::fixedDevice(run.link.devicePath));
    QtTimerFactory timers;
    QtTcpLink tcp;
    QtDiscoverySocket discovery;
    QtFileStore files;
    const std::string keptKey =
        run.link.kind == LinkChoice::Kind::None
            ? std::string()
            : namesKeyIn(settings, linkIdentity(run.link, PortDirectory::entryOf(run.link.devicePath)));
    CliSession session(CliPlatform{timers, tcp, serialPorts, discovery, files, localDayClock(),
                                   [&app](std::function<void()> f) {
                                       // Queued even when called on the app's own thread, so f
                                       // runs from the event loop after the current event and not
                                       // inside the caller.
                                       QMetaObject::invokeMethod(&app, std::move(f), Qt::QueuedConnection);
                                   },
                                   &settings, keptKey},
                       output, run.link, run.trace, run.names);
    running = &session;
    session.run(*run.command, *run.task, [](int code) { QCoreApplication::exit(code); });

    std::signal(SIGINT, onInterrupt);
    int handled = 0;
    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, [&] {
        // Catches up press by press: two presses within one 50 ms tick leave handled at 0 and
        // interrupts at 2, so interrupt() is called twice and the second can end a run that the
        // first only warned about.
        for (; handled < interrupts; ++handled)
            if (session.interrupt()) QCoreApplication::exit(kInterrupted);
    });
    interruptPoll.start(kInterruptPollMs);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    return cli::guardedMain("tessaroute-cli", [&] { return runCommandLine(argc, argv); });
}
