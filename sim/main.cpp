// tessaroute-sim: a simulated matrix for the integration tests and the demo.
#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "sim/DemoFirmware.h"
#include "sim/MatrixDevice.h"
#include "sim/OptionValues.h"
#include "sim/SimLog.h"
#include "sim/SimServer.h"

using namespace tessaroute::sim;

namespace {

#ifdef Q_OS_UNIX
// Element 0 is read by the notifier in main, element 1 is written by onSignal. Both stay -1 until
// socketpair() succeeds, so the handler must not be installed earlier.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so the
// real work waits for the event loop. The signal number travels as a single byte, and a failed
// write is dropped because a handler has nobody to report it to.
void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] auto ignored = ::write(signalPipe[1], &byte, 1);
}
#endif

// Exits with 2, while main returns 1 when the firmware file or a link fails. std::exit() does not
// destroy main's locals, so call this only before addSerial(), whose symlinks are removed on an
// orderly way out.
[[noreturn]] void usageError(const QString& message) {
    std::fprintf(stderr, "tessaroute-sim: %s (see --help)\n", qPrintable(message));
    std::exit(2);
}

// Unwraps a parser's result, or ends the program naming the option and the text as typed.
// usageError() does not return, so the dereference is reached only with a value present.
template <typename T>
T require(const std::optional<T>& value, const QString& option, const QString& text) {
    if (!value) usageError(QStringLiteral("bad value for --%1: %2").arg(option, text));
    return *value;
}

}  // namespace

// Settles the whole device before a link opens, so that the first client already meets the state,
// faults and EDIDs asked for. Returns 0 after a normal quit, 1 when the firmware file or a link
// fails, and exits with 2 through usageError().
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaroute-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated 8x8 matrix switcher.\n"
                       "SIGUSR1 sends a standby notice on every link; SIGINT/SIGTERM end the simulator.\n\n"
                       "Faults (--fault FAULT; KEY names commands as hex GROUP:CMD, 02:03 the route set,\n"
                       "or GROUP:CMD:PARAM, 01:04:05 input 5, or * every command; N a firmware block,\n"
                       "counted from 0 within its part, or for refuse-part a part):\n") +
        QString::fromStdString(faultHelp()));
    parser.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"),
                                 QStringLiteral("Listen for TCP (repeatable; port 0: any free one)."),
                                 QStringLiteral("ADDR:PORT"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Make a pseudo-terminal linked at PATH (repeatable)."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption udp(QStringLiteral("udp"),
                                 QStringLiteral("Answer discovery on UDP 30600 and listen on 30601."));
    // Default values go through the same parsers as typed ones, so a default that its parser
    // refuses would stop every start made without that option.
    const QCommandLineOption mac(QStringLiteral("mac"),
                                 QStringLiteral("MAC address reported (12 hex digits)."),
                                 QStringLiteral("HEX"), QStringLiteral("020000000001"));
    const QCommandLineOption ip(QStringLiteral("ip"), QStringLiteral("IPv4 address reported."),
                                QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Write every frame sent and received to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption type(QStringLiteral("type"),
                                  QStringLiteral("Device type: 1 HDMI, 2 HDBT, 3 HDMI+HDBT."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Size reported, e.g. 8x8."),
                                  QStringLiteral("IxO"), QStringLiteral("8x8"));
    // The name is free because addVersionOption(), which claims --version for the program's own
    // version, is not called.
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Firmware version reported, e.g. 1.2."),
                                     QStringLiteral("X.Y"), QStringLiteral("1.2"));
    const QCommandLineOption inputs(QStringLiteral("inputs"),
                                    QStringLiteral("Connected inputs: list like 1,2,5, or all, or none."),
                                    QStringLiteral("LIST"), QStringLiteral("all"));
    const QCommandLineOption outputs(QStringLiteral("outputs"),
                                     QStringLiteral("Connected outputs: list like 1,3, or all, or none."),
                                     QStringLiteral("LIST"), QStringLiteral("all"));
    const QCommandLineOption routes(QStringLiteral("routes"),
                                    QStringLiteral("Input feeding each output 1..8: 1,2,3,4,5,6,7,8."),
                                    QStringLiteral("LIST"), QStringLiteral("1,2,3,4,5,6,7,8"));
    const QCommandLineOption beep(QStringLiteral("beep"), QStringLiteral("Beeper setting."),
                                  QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption ir(QStringLiteral("ir"), QStringLiteral("IR control setting."),
                                QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption standby(QStringLiteral("standby"),
                                     QStringLiteral("Be in standby: answer all with the standby notice."));
    const QCommandLineOption edid(QStringLiteral("edid"),
                                  QStringLiteral("Input N's EDID: N:default, N:set:1..15, N:copy:1..8."),
                                  QStringLiteral("SPEC"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Misbehave as FAULT says (repeatable; listed above)."),
                                   QStringLiteral("FAULT"));
    const QCommandLineOption upgradeAtOnce(
        QStringLiteral("upgrade-at-once"),
        QStringLiteral("Answer an upgrade without delay, reboot at once."));
    // Has no default value: the 2000 is only help text, and the model keeps its own timing unless
    // the option is given.
    const QCommandLineOption rebootMs(QStringLiteral("reboot-ms"),
                                      QStringLiteral("Reboot for MS ms after a part is written (2000)."),
                                      QStringLiteral("MS"));
    const QCommandLineOption writeFirmware(
        QStringLiteral("write-firmware"),
        QStringLiteral("Write a small firmware file (key C7) for the demo."), QStringLiteral("FILE"));
    parser.addOptions({tcp,     serial,  udp,    mac,           ip,       log,          type,
                       size,    version, inputs, outputs,       routes,   beep,         ir,
                       standby, edid,    fault,  upgradeAtOnce, rebootMs, writeFirmware});
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // options declared above.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    // Comes before the check for links, so the file can be written alone or together with serving.
    if (parser.isSet(writeFirmware)) {
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure
        // leaves an earlier file of that name as it was.
        QSaveFile file(parser.value(writeFirmware));
        const tessaroute::Bytes bytes = demoFirmwareFile();
        // Each step runs only if the one before it succeeded. A short write counts as a failure,
        // and without commit() no file appears.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "tessaroute-sim: cannot write %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return 1;
        }
    }
    if (!parser.isSet(tcp) && !parser.isSet(serial) && !parser.isSet(udp)) {
        if (parser.isSet(writeFirmware)) return 0;  // only the file was asked for
        usageError(QStringLiteral("nothing to serve: give --tcp, --serial or --udp"));
    }

    // Declared before the server, which keeps a reference to it, and so destroyed after the
    // server.
    MatrixDevice device;
    auto& state = device.state();
    auto value = [&](const QCommandLineOption& option) { return parser.value(option).toStdString(); };
    auto name = [](const QCommandLineOption& option) { return option.names().first(); };
    bool typeOk = false;
    const uint typeCode = parser.value(type).toUInt(&typeOk);
    // Values over 255 are refused since the cast below would wrap them, 256 becoming 0. Text such
    // as -1 or an empty value already fails in toUInt(), while codes outside the help's list, such
    // as 0 or 9, are let through.
    if (!typeOk || typeCode > 255)
        usageError(QStringLiteral("bad value for --type: %1").arg(parser.value(type)));
    state.typeCode = static_cast<std::uint8_t>(typeCode);
    // The text is split at the x, the first number giving the inputs and the second the outputs;
    // in the same way 1.2 below gives major 1 and minor 2.
    const auto sizePair = require(parsePair(value(size), 'x'), name(size), parser.value(size));
    state.sizeInputs = sizePair[0];
    state.sizeOutputs = sizePair[1];
    const auto versionPair = require(parsePair(value(version), '.'), name(version), parser.value(version));
    state.versionMajor = versionPair[0];
    state.versionMinor = versionPair[1];
    state.inputConnected = require(parsePortSet(value(inputs)), name(inputs), parser.value(inputs));
    state.outputConnected = require(parsePortSet(value(outputs)), name(outputs), parser.value(outputs));
    state.routes = require(parseRoutes(value(routes)), name(routes), parser.value(routes));
    state.beepOn = require(parseSwitch(value(beep)), name(beep), parser.value(beep));
    state.irOn = require(parseSwitch(value(ir)), name(ir), parser.value(ir));
    state.mac = require(parseMac(value(mac)), name(mac), parser.value(mac));
    state.ip = require(parseIpv4(value(ip)), name(ip), parser.value(ip));
    state.standby = parser.isSet(standby);

    for (const QString& text : parser.values(fault))
        if (!addFault(device.faults(), text.toStdString()))
            usageError(QStringLiteral("bad --fault %1").arg(text));

    for (const QString& text : parser.values(edid)) {
        // Each SPEC is parsed against the EDID model as the earlier ones left it, so the order on
        // the command line can matter.
        const auto setting =
            require(EdidModel::parseInputSetting(text.toStdString(), device.edid()), name(edid), text);
        device.edid().setInput(setting.first, setting.second);
    }
    // Replaces the whole timing, so it has to come before --reboot-ms: with both options given,
    // the reboot time typed still holds.
    if (parser.isSet(upgradeAtOnce)) device.firmware().timing() = FirmwareTiming::atOnce();
    if (parser.isSet(rebootMs)) {
        bool ok = false;
        const int ms = parser.value(rebootMs).toInt(&ok);
        // Accepts 0 to 600000 ms, which is ten minutes; ok is false for text that is not a whole
        // number.
        if (!ok || ms < 0 || ms > 600'000)
            usageError(QStringLiteral("bad value for --reboot-ms: %1").arg(parser.value(rebootMs)));
        device.firmware().timing().rebootMs = ms;
    }

    // Must outlive the server, which keeps only a pointer to it.
    SimLog simLog;
    if (parser.isSet(log) && !simLog.open(parser.value(log)))
        usageError(QStringLiteral("cannot write %1: %2").arg(parser.value(log), simLog.errorString()));

    SimServer server(device);
    server.setLog(&simLog);
#ifdef Q_OS_UNIX
    // Signals reach the event loop through a socket pair, so the symlinks are removed on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        usageError(QStringLiteral("socketpair"));
    // Bytes written before the event loop runs wait in the socket pair, so a signal that arrives
    // during start-up is handled once exec() begins.
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &server, [&server] {
        // One byte is taken per activation. If several signals are queued, the socket stays
        // readable and the notifier fires again.
        char number = 0;
        if (::read(signalPipe[0], &number, 1) != 1) return;
        // SIGUSR1 alone keeps the simulator running; SIGINT, SIGTERM and SIGHUP lead to quit(),
        // which lets exec() return and main's locals be destroyed.
        if (number == SIGUSR1)
            server.sendStandbyNotice();
        else
            QCoreApplication::quit();
    });
    // The struct keyword is needed because sigaction is also the name of a function.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted carry on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // Installed only now that signalPipe holds its descriptors.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) ::sigaction(number, &action, nullptr);
#endif

    // Prints the server's own reason and supplies main's return value. Returning, rather than
    // exiting, lets the server's destructor run for links already made.
    auto fail = [&server]() {
        std::fprintf(stderr, "tessaroute-sim: %s\n", qPrintable(server.errorString()));
        return 1;
    };
    for (const QString& endpoint : parser.values(tcp)) {
        // Splitting at the last colon leaves IPv6 addresses whole: ::1:8000 gives ::1 and port
        // 8000.
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        // With no colon, or one at the very start, ok stays false and the endpoint is refused.
        // Port 0 passes and lets the server pick.
        const uint port = colon > 0 ? endpoint.mid(colon + 1).toUInt(&ok) : 0;
        // Takes numeric addresses only; a host name gives a null address and is refused below.
        const QHostAddress address(endpoint.left(colon));
        if (!ok || port > 65535 || address.isNull())
            usageError(QStringLiteral("bad value for --tcp: %1").arg(endpoint));
        if (!server.listenTcp(address, static_cast<quint16>(port))) return fail();
    }
    for (const QString& path : parser.values(serial))
        if (!server.addSerial(path)) return fail();
    if (parser.isSet(udp) && !server.listenUdp()) return fail();

    // Printed only once every link is open, so a program that starts the simulator can wait for
    // this line and read from it the port chosen for port 0.
    std::printf("tessaroute-sim listening: %s\n", qPrintable(server.endpoints().join(QStringLiteral("; "))));
    // Standard output into a pipe is block-buffered, so without the flush a waiting program could
    // see nothing.
    std::fflush(stdout);
    return app.exec();
}
