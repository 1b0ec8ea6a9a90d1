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
#include "sim/FirmwareOptions.h"
#include "sim/MatrixDevice.h"
#include "sim/OptionValues.h"
#include "sim/SimLog.h"
#include "sim/SimServer.h"

using namespace tessaroute::sim;

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] auto ignored = ::write(signalPipe[1], &byte, 1);
}
#endif

[[noreturn]] void usageError(const QString& message) {
    std::fprintf(stderr, "tessaroute-sim: %s (see --help)\n", qPrintable(message));
    std::exit(2);
}

template <typename T>
T require(const std::optional<T>& value, const QString& option, const QString& text) {
    if (!value) usageError(QStringLiteral("bad value for --%1: %2").arg(option, text));
    return *value;
}

FaultKey requireKey(const QString& option, const QString& text) {
    return require(FaultKey::parse(text.toStdString()), option, text);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaroute-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated 8x8 matrix switcher.\n"
        "KEY names commands as hex GROUP:CMD (02:03 route set) or GROUP:CMD:PARAM (01:04:05, input 5),\n"
        "or * for every command. Fault options may be repeated.\n"
        "SIGUSR1 sends a standby notice on every link; SIGINT/SIGTERM end the simulator."));
    parser.addHelpOption();
    const QCommandLineOption tcp(
        QStringLiteral("tcp"),
        QStringLiteral("Listen for TCP clients (repeatable; port 0 takes a free port, shown in the banner)."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Create a pseudo-terminal linked at PATH (repeatable)."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption udp(QStringLiteral("udp"),
                                 QStringLiteral("Answer discovery on UDP 30600 and listen on 30601."));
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
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Firmware version reported, e.g. 1.2."),
                                     QStringLiteral("X.Y"), QStringLiteral("1.2"));
    const QCommandLineOption inputs(QStringLiteral("inputs"),
                                    QStringLiteral("Connected inputs: list like 1,2,5, or all, or none."),
                                    QStringLiteral("LIST"), QStringLiteral("all"));
    const QCommandLineOption outputs(QStringLiteral("outputs"),
                                     QStringLiteral("Connected outputs: list like 1,3, or all, or none."),
                                     QStringLiteral("LIST"), QStringLiteral("all"));
    const QCommandLineOption routes(
        QStringLiteral("routes"),
        QStringLiteral("Input feeding each of the outputs 1..8, e.g. 1,2,3,4,5,6,7,8."),
        QStringLiteral("LIST"), QStringLiteral("1,2,3,4,5,6,7,8"));
    const QCommandLineOption beep(QStringLiteral("beep"), QStringLiteral("Beeper setting."),
                                  QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption ir(QStringLiteral("ir"), QStringLiteral("IR control setting."),
                                QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer KEY."),
                                    QStringLiteral("KEY"));
    const QCommandLineOption dropFirst(QStringLiteral("drop-first"),
                                       QStringLiteral("Lose the first reply to KEY."), QStringLiteral("KEY"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"),
                                     QStringLiteral("Answer KEY with a wrong checksum."),
                                     QStringLiteral("KEY"));
    const QCommandLineOption corruptSigned(
        QStringLiteral("corrupt-signed"),
        QStringLiteral("Answer KEY with an 8-bit sum of 0 whose signed-byte sum is not 0."),
        QStringLiteral("KEY"));
    const QCommandLineOption delay(
        QStringLiteral("delay"),
        QStringLiteral("Delay replies to KEY (or to everything) by MS milliseconds."),
        QStringLiteral("KEY:MS|MS"));
    const QCommandLineOption standby(
        QStringLiteral("standby"),
        QStringLiteral("Standby: every command is answered with the standby notice."));
    const QCommandLineOption standbyFor(QStringLiteral("standby-for"),
                                        QStringLiteral("Answer KEY with the standby notice."),
                                        QStringLiteral("KEY"));
    const QCommandLineOption closeOn(
        QStringLiteral("close-on"),
        QStringLiteral("Close the link instead of answering KEY (a pseudo-terminal "
                       "vanishes and comes back)."),
        QStringLiteral("KEY"));
    const QCommandLineOption closeAfter(QStringLiteral("close-after"),
                                        QStringLiteral("Close a link after it has carried N replies."),
                                        QStringLiteral("N"));
    const QCommandLineOption edid(QStringLiteral("edid"),
                                  QStringLiteral("EDID input N starts with: N:default, N:set:S (built-in "
                                                 "code 1..15) or N:copy:O (output 1..8; repeatable)."),
                                  QStringLiteral("SPEC"));
    const QCommandLineOption downloadFault(
        QStringLiteral("download-fault"),
        QStringLiteral("What goes wrong with an EDID data block: fail (answer FF), silent (no answer) "
                       "or standby (the standby notice instead of the result)."),
        QStringLiteral("fail|silent|standby"));
    const QCommandLineOption configFault(
        QStringLiteral("config-fault"),
        QStringLiteral("Network configuration: refuse (status 01), silent, or split (two 40-byte answers)."),
        QStringLiteral("FAULT"));
    parser.addOptions({tcp,     serial,        udp,     mac,     ip,         log,     type,      size,
                       version, inputs,        outputs, routes,  beep,       ir,      silent,    dropFirst,
                       corrupt, corruptSigned, delay,   standby, standbyFor, closeOn, closeAfter});
    const QCommandLineOption writeFirmware(
        QStringLiteral("write-firmware"),
        QStringLiteral("Write a small valid firmware file for trying the upgrade (key C7) to FILE."),
        QStringLiteral("FILE"));
    parser.addOptions({edid, downloadFault, configFault, writeFirmware});
    addFirmwareOptions(parser);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    if (parser.isSet(writeFirmware)) {
        QSaveFile file(parser.value(writeFirmware));
        const tessaroute::Bytes bytes = demoFirmwareFile();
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

    MatrixDevice device;
    auto& state = device.state();
    auto value = [&](const QCommandLineOption& option) { return parser.value(option).toStdString(); };
    auto name = [](const QCommandLineOption& option) { return option.names().first(); };
    bool typeOk = false;
    const uint typeCode = parser.value(type).toUInt(&typeOk);
    if (!typeOk || typeCode > 255)
        usageError(QStringLiteral("bad value for --type: %1").arg(parser.value(type)));
    state.typeCode = static_cast<std::uint8_t>(typeCode);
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

    for (const QString& key : parser.values(silent))
        device.faults(requireKey(name(silent), key)).silent = true;
    for (const QString& key : parser.values(dropFirst))
        device.faults(requireKey(name(dropFirst), key)).dropFirst = true;
    for (const QString& key : parser.values(corrupt))
        device.faults(requireKey(name(corrupt), key)).corrupt = true;
    for (const QString& key : parser.values(corruptSigned))
        device.faults(requireKey(name(corruptSigned), key)).corruptSigned = true;
    for (const QString& key : parser.values(standbyFor))
        device.faults(requireKey(name(standbyFor), key)).standby = true;
    for (const QString& key : parser.values(closeOn))
        device.faults(requireKey(name(closeOn), key)).close = true;
    for (const QString& text : parser.values(delay)) {
        const auto spec = require(parseDelay(text.toStdString()), name(delay), text);
        device.faults(spec.key).delayMs = spec.ms;
    }

    for (const QString& text : parser.values(edid)) {
        const auto setting =
            require(EdidModel::parseInputSetting(text.toStdString(), device.edid()), name(edid), text);
        device.edid().setInput(setting.first, setting.second);
    }
    for (const QString& text : parser.values(downloadFault)) {
        DownloadFaults& f = device.edid().downloadFaults();
        if (text == QLatin1String("fail"))
            f.fail = true;
        else if (text == QLatin1String("silent"))
            f.silent = true;
        else if (text == QLatin1String("standby"))
            f.standby = true;
        else
            usageError(QStringLiteral("bad value for --download-fault: %1").arg(text));
    }
    if (const QString error = applyFirmwareOptions(parser, device.firmware()); !error.isEmpty())
        usageError(error);

    SimLog simLog;
    if (parser.isSet(log) && !simLog.open(parser.value(log)))
        usageError(QStringLiteral("cannot write %1: %2").arg(parser.value(log), simLog.errorString()));

    SimServer server(device);
    server.setLog(&simLog);
    if (parser.isSet(closeAfter)) {
        bool ok = false;
        const int n = parser.value(closeAfter).toInt(&ok);
        if (!ok || n < 1)
            usageError(QStringLiteral("bad value for --close-after: %1").arg(parser.value(closeAfter)));
        server.setCloseAfter(n);
    }
    if (parser.isSet(configFault))
        server.netConfig().setFault(require(NetConfigModel::parseFault(value(configFault)), name(configFault),
                                            parser.value(configFault)));
#ifdef Q_OS_UNIX
    // Signals reach the event loop through a socket pair, so the symlinks are removed on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        usageError(QStringLiteral("socketpair"));
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &server, [&server] {
        char number = 0;
        if (::read(signalPipe[0], &number, 1) != 1) return;
        if (number == SIGUSR1)
            server.sendStandbyNotice();
        else
            QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) ::sigaction(number, &action, nullptr);
#endif

    auto fail = [&server]() {
        std::fprintf(stderr, "tessaroute-sim: %s\n", qPrintable(server.errorString()));
        return 1;
    };
    for (const QString& endpoint : parser.values(tcp)) {
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? endpoint.mid(colon + 1).toUInt(&ok) : 0;
        const QHostAddress address(endpoint.left(colon));
        if (!ok || port > 65535 || address.isNull())
            usageError(QStringLiteral("bad value for --tcp: %1").arg(endpoint));
        if (!server.listenTcp(address, static_cast<quint16>(port))) return fail();
    }
    for (const QString& path : parser.values(serial))
        if (!server.addSerial(path)) return fail();
    if (parser.isSet(udp) && !server.listenUdp()) return fail();

    std::printf("tessaroute-sim listening: %s\n", qPrintable(server.endpoints().join(QStringLiteral("; "))));
    std::fflush(stdout);
    return app.exec();
}
