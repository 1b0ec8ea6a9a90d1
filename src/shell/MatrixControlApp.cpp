#include "shell/MatrixControlApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <cstdio>

#ifndef Q_OS_WIN
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "firmware/FirmwareImage.h"
#include "shell/KeyFilter.h"
#include "shell/Program.h"
#include "shell/Version.h"
#include "skin/Icons.h"
#include "skin/KeyboardFocusFrame.h"

namespace tessaroute {

namespace {

void nameProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("8x8 Tessaroute"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
}

const QCommandLineOption& keyOption() {
    static const QCommandLineOption key(
        QStringLiteral("fw-key"),
        QStringLiteral("Scramble key of the firmware files, two hex digits (default C7)."),
        QStringLiteral("HEX"));
    return key;
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Control program for the 8x8 HDMI matrix switcher"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(keyOption());
}

// --help and --version answer before the QApplication exists, so they need no display. Qt's own
// options (-platform ...) are unknown here; the second look, after QApplication took them, judges.
void answerWithoutDisplay(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    nameProgram();
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) return;
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp();
}

}  // namespace

bool MatrixControlApp::canCreateStreamSocket() {
#ifdef Q_OS_WIN
    // Binding creates the native socket; port 0 on any address needs no network to be up.
    QTcpSocket socket;
    // Without it the bind asks the system proxy settings, which starts a thread and its library.
    socket.setProxy(QNetworkProxy::NoProxy);
    return socket.bind(QHostAddress::AnyIPv4, 0);
#else
    // The system call itself: Qt's socket classes would page in much of the network module before
    // the first paint, for a socket that is closed at once.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    ::close(socket);
    return true;
#endif
}

void MatrixControlApp::prepare(QApplication& app) {
    nameProgram();
    QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
    skin::initResources();
    app.installEventFilter(new KeyFilter(&app));
    app.installEventFilter(new skin::KeyboardFocusFrame(&app));
}

int MatrixControlApp::run(int& argc, char** argv) {
    // Without arguments there is nothing to answer, and no application object to make first.
    if (argc > 1) answerWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    prepare(app);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);
    if (!canCreateStreamSocket()) return 1;

    ProgramOptions options;
    if (parser.isSet(keyOption())) {
        options.scrambleKey = parser.value(keyOption()).toStdString();
        if (!firmware::parseScrambleKey(options.scrambleKey)) {
            std::fprintf(stderr, "bad value for --fw-key: %s\n", options.scrambleKey.c_str());
            return 2;
        }
    }

    Program program(options);
    program.window().show();
    return app.exec();
}

}  // namespace tessaroute
