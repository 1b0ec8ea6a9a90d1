#include "shell/MatrixControlApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTcpSocket>

#include "discovery/NetworkConfigDialog.h"
#include "general/GeneralPageWidget.h"
#include "shell/KeyFilter.h"
#include "shell/ProgramPageWidgets.h"
#include "shell/ProgramPages.h"
#include "shell/Version.h"
#include "skin/Icons.h"

namespace tessaroute {

namespace {

void nameProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("8x8 Tessaroute"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Control program for the 8x8 HDMI matrix switcher"));
    parser.addHelpOption();
    parser.addVersionOption();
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

Program::Program() : Program(std::make_unique<QtSettings>()) {}

Program::Program(std::unique_ptr<Settings> settings)
    : logic_(state_, popups_, timers_),
      serialPorts_([this] { logic_.notify(Notification::Configure, MainWindowLogic::kSerialFailure); }),
      settings_(std::move(settings)),
      netConfig_(state_, discovery_, popups_, logic_, timers_.create()),
      context_{state_,       tcp_,       popups_,    logic_, timers_,
               serialPorts_, portProbe_, discovery_, files_, *settings_},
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

void MatrixControlApp::prepare(QApplication& app) {
    nameProgram();
    QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
    skin::initResources();
    app.installEventFilter(new KeyFilter(&app));
}

int MatrixControlApp::run(int& argc, char** argv) {
    answerWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    prepare(app);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);
    if (!canCreateStreamSocket()) return 1;

    Program program;
    program.window().show();
    return app.exec();
}

}  // namespace tessaroute
