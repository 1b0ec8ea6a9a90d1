#include "shell/MatrixControlApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include "discovery/NetworkConfigDialog.h"
#include "general/GeneralPageWidget.h"
#include "shell/KeyFilter.h"
#include "shell/ProgramPageWidgets.h"
#include "shell/ProgramPages.h"
#include "shell/Version.h"
#include "skin/Icons.h"

Q_LOGGING_CATEGORY(lcApp, "tessaroute.app")

namespace tessaroute {

namespace {

constexpr int kScreenshotDelayMs = 1000;

// TESSAROUTE_SCREENSHOT=FILE: grab the main window to FILE after a second and quit (used by the
// screenshot script; there is no other way to picture the window without a window manager tool).
void scheduleScreenshot(QWidget& window) {
    const QString file = qEnvironmentVariable("TESSAROUTE_SCREENSHOT");
    if (file.isEmpty()) return;
    QTimer::singleShot(kScreenshotDelayMs, &window, [&window, file] {
        if (!window.grab().save(file)) qCDebug(lcApp) << "could not write" << file;
        QCoreApplication::quit();
    });
}

void describeProgram(QCommandLineParser& parser) {
    QCoreApplication::setApplicationName(QStringLiteral("8x8 Tessaroute"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
    parser.setApplicationDescription(QStringLiteral("Control program for the 8x8 HDMI matrix switcher"));
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help and --version answer before the QApplication exists, so they need no display. Qt's own
// options (-platform ...) are unknown here; the second look, after QApplication took them, judges.
void answerWithoutDisplay(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    describeProgram(parser);
    if (!parser.parse(QCoreApplication::arguments())) return;
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp();
}

}  // namespace

Program::Program()
    : logic_(state_, popups_, timers_),
      serialPorts_([this] { logic_.notify(Notification::Configure, MainWindowLogic::kSerialFailure); }),
      netConfig_(state_, discovery_, popups_, logic_, timers_.create()),
      context_{state_, tcp_, popups_, logic_, timers_, serialPorts_, portProbe_, discovery_, files_},
      pages_(context_, programPages(logic_)),
      window_(std::make_unique<MainWindow>(context_, logic_, pages_, wired(programPageWidgets()))) {
    files_.setDialogParent(window_.get());
}

PageWidgetFactory Program::wired(PageWidgetFactory pages) {
    return [this, pages = std::move(pages)](PageId id, Page& page, QWidget* parent) {
        std::unique_ptr<PageWidget> widget = pages(id, page, parent);
        if (auto* general = qobject_cast<GeneralPageWidget*>(widget.get()))
            QObject::connect(general, &GeneralPageWidget::configRequested, general,
                             [this, general] { openNetworkConfig(general->logic().selectedMac()); });
        return widget;
    };
}

void Program::openNetworkConfig(const std::string& selectedMac) {
    if (!netConfigDialog_) netConfigDialog_ = new NetworkConfigDialog(netConfig_, window_.get());
    netConfig_.open(selectedMac);
}

// The window and its page widgets go first: they refer to the pages, which hold ports and timers
// made by the members above.
Program::~Program() {
    window_.reset();
}

bool MatrixControlApp::canCreateStreamSocket() {
    // Binding creates the native socket; port 0 on any address needs no network to be up.
    QTcpSocket socket;
    return socket.bind(QHostAddress::AnyIPv4, 0);
}

int MatrixControlApp::run(int& argc, char** argv) {
    answerWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeProgram(parser);
    parser.process(app);
    QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
    skin::initResources();
    if (!canCreateStreamSocket()) return 1;

    KeyFilter keys;
    app.installEventFilter(&keys);

    Program program;
    MainWindow& window = program.window();
    window.show();
    scheduleScreenshot(window);
    return app.exec();
}

}  // namespace tessaroute
