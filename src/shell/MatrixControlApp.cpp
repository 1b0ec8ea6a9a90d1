#include "shell/MatrixControlApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

#ifndef Q_OS_WIN
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "backup/BackupDialog.h"
#include "backup/KeptPresets.h"
#include "console/TrafficConsoleWindow.h"
#include "discovery/NetworkConfigDialog.h"
#include "firmware/FirmwarePageWidget.h"
#include "general/GeneralPage.h"
#include "general/GeneralPageWidget.h"
#include "matrix/MatrixPage.h"
#include "matrix/MatrixPageWidget.h"
#include "names/NamesDialog.h"
#include "platform/LocalDayClock.h"
#include "shell/EventLines.h"
#include "shell/KeyFilter.h"
#include "shell/ProgramPageWidgets.h"
#include "shell/ProgramPages.h"
#include "shell/Version.h"
#include "skin/Icons.h"
#include "skin/SkinMenu.h"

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

Program::Program(ProgramOptions options) : Program(std::make_unique<QtSettings>(), std::move(options)) {}

Program::Program(std::unique_ptr<Settings> settings, ProgramOptions options)
    : options_(std::move(options)),
      logic_(state_, popups_, timers_),
      serialPorts_([this] { logic_.notify(Notification::Configure, MainWindowLogic::kSerialFailure); }),
      settings_(std::move(settings)),
      netConfig_(state_, discovery_, popups_, logic_, timers_.create()),
      traffic_(localDayClock()),
      names_(*settings_,
             [this] {
                 const auto* general = dynamic_cast<const GeneralPage*>(pages_.created(PageId::General));
                 return identityOf(state_, general ? general->selectedMac() : std::string());
             }),
      namesEditor_(names_, files_),
      context_{state_,       tcp_,       popups_,    logic_, timers_,
               serialPorts_, portProbe_, discovery_, files_, *settings_},
      pages_(context_, programPages(logic_), &traffic_),
      window_(std::make_unique<MainWindow>(context_, logic_, pages_, wired(programPageWidgets()))),
      downloads_(*settings_, [this] { return names_.key(); }) {
    files_.setDialogParent(window_.get());
    names_.refresh();
    traffic_.setNames(&names_.names());
    logEvents(logic_, popups_.notice, state_, traffic_);
    netConfig_.setConfiguredListener(
        [this](const std::string& fromMac, const std::string& toMac) { names_.moveMac(fromMac, toMac); });
    // The address, the COM port and the search result change in different places with no common
    // signal; a look each second keeps the shown names with the matrix.
    auto* namesLook = new QTimer(window_.get());
    QObject::connect(namesLook, &QTimer::timeout, window_.get(), [this] { names_.refresh(); });
    namesLook->start(1000);
    skin::SkinMenu* menu = window_->systemMenu();
    auto* console = new QAction(QStringLiteral("Traffic console..."), menu);
    menu->insertAction(menu->actions().value(0), console);
    QObject::connect(console, &QAction::triggered, window_.get(), [this] { openTrafficConsole(); });
    auto* names = new QAction(QStringLiteral("Names..."), menu);
    menu->insertAction(menu->actions().value(1), names);
    QObject::connect(names, &QAction::triggered, window_.get(), [this] { openNames(); });

    downloads_.attach(logic_, pages_);
    // A page switch and its entry reads run on the main window's timers, with no outcome to wake
    // the engine, so it also looks again every 50 ms while it runs (and only then).
    auto* backupLook = new QTimer(window_.get());
    QObject::connect(backupLook, &QTimer::timeout, window_.get(), [this, backupLook] {
        if (backupEngine_->running())
            backupEngine_->advance();
        else
            backupLook->stop();
    });
    backupEngine_ = std::make_unique<backup::BackupEngine>(backup::BackupEngine::Host{
        .logic = logic_,
        .pages = pages_,
        .downloads = downloads_,
        .names =
            [this] {
                names_.refresh();
                return names_.names();
            },
        .storeNames = [this](const MatrixNames& names) { return names_.store(names); },
        .presets = [this] { return backup::keptPresets(settings_.get()); },
        .storePresets =
            [this](const std::array<backup::Preset, backup::kPorts>& presets) {
                backup::storePresets(*settings_, presets);
                if (auto* matrix = pages_.find<MatrixPage>(PageId::Matrix)) matrix->reloadPresets();
            },
        // Outcomes come from inside a page's handling: the engine moves on once it is over.
        .wake =
            [this, backupLook] {
                if (!backupLook->isActive()) backupLook->start(50);
                QTimer::singleShot(0, window_.get(), [this] { backupEngine_->advance(); });
            }});
    backupPanel_ = std::make_unique<backup::BackupPanel>(*backupEngine_, files_);
    auto* backupAction = new QAction(QStringLiteral("Backup..."), menu);
    menu->insertAction(menu->actions().value(2), backupAction);
    QObject::connect(backupAction, &QAction::triggered, window_.get(), [this] { openBackup(); });
}

BackupDialog& Program::openBackup() {
    if (!backupDialog_) backupDialog_ = new BackupDialog(*backupPanel_, window_.get());
    backupPanel_->open();
    return *backupDialog_;
}

console::TrafficConsoleWindow& Program::openTrafficConsole() {
    if (!trafficConsole_)
        trafficConsole_ = new console::TrafficConsoleWindow(traffic_, files_, window_.get());
    trafficConsole_->show();
    trafficConsole_->raise();
    trafficConsole_->activateWindow();
    return *trafficConsole_;
}

NamesDialog& Program::openNames() {
    if (!namesDialog_) namesDialog_ = new NamesDialog(namesEditor_, window_.get());
    namesEditor_.open();
    return *namesDialog_;
}

PageWidgetFactory Program::wired(PageWidgetFactory pages) {
    return [this, pages = std::move(pages)](PageId id, Page& page, QWidget* parent) {
        std::unique_ptr<PageWidget> widget = pages(id, page, parent);
        if (auto* general = qobject_cast<GeneralPageWidget*>(widget.get())) {
            QObject::connect(general, &GeneralPageWidget::configRequested, general,
                             [this, general] { openNetworkConfig(general->logic().selectedMac()); });
            general->setNames(names_.names());
            names_.onChange([this, shown = QPointer<GeneralPageWidget>(general)] {
                if (shown) shown->setNames(names_.names());
            });
        }
        if (auto* matrix = qobject_cast<MatrixPageWidget*>(widget.get())) {
            QObject::connect(matrix, &MatrixPageWidget::namesRequested, matrix, [this] { openNames(); });
            matrix->setNames(names_.names());
            matrix->setSignalSource([this](bool input, int port) {
                const auto* general = dynamic_cast<const GeneralPage*>(pages_.created(PageId::General));
                return general ? general->portSignal(input, port) : PortSignal::Unknown;
            });
            names_.onChange([this, shown = QPointer<MatrixPageWidget>(matrix)] {
                if (shown) shown->setNames(names_.names());
            });
        }
        if (auto* firmware = qobject_cast<FirmwarePageWidget*>(widget.get());
            firmware && !options_.scrambleKey.empty())
            firmware->logic().setKeyText(options_.scrambleKey);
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
