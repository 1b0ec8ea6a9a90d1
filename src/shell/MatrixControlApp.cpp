#include "shell/MatrixControlApp.h"

#include <QApplication>
#include <QTime>

#include "console/TrafficConsoleWindow.h"
#include "discovery/NetworkConfigDialog.h"
#include "general/GeneralPageWidget.h"
#include "shell/KeyFilter.h"
#include "shell/ProgramPageWidgets.h"
#include "shell/ProgramPages.h"
#include "skin/Icons.h"
#include "skin/SkinMenu.h"

#ifdef Q_OS_WIN
#include <QTcpSocket>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tessaroute {

Program::Program()
    : logic_(state_, popups_, timers_),
      serialPorts_([this] { logic_.notify(Notification::Configure, MainWindowLogic::kSerialFailure); }),
      netConfig_(state_, discovery_, popups_, logic_, timers_.create()),
      traffic_([] { return static_cast<std::int64_t>(QTime::currentTime().msecsSinceStartOfDay()); }),
      context_{state_, tcp_, popups_, logic_, timers_, serialPorts_, portProbe_, discovery_, files_},
      pages_(context_, programPages(logic_), &traffic_),
      window_(std::make_unique<MainWindow>(context_, logic_, pages_, wired(programPageWidgets()))) {
    files_.setDialogParent(window_.get());
    skin::SkinMenu* menu = window_->systemMenu();
    auto* console = new QAction(QStringLiteral("Traffic console..."), menu);
    menu->insertAction(menu->actions().value(0), console);
    QObject::connect(console, &QAction::triggered, window_.get(), [this] { openTrafficConsole(); });
}

console::TrafficConsoleWindow& Program::openTrafficConsole() {
    if (!trafficConsole_)
        trafficConsole_ = new console::TrafficConsoleWindow(traffic_, files_, window_.get());
    trafficConsole_->show();
    trafficConsole_->raise();
    trafficConsole_->activateWindow();
    return *trafficConsole_;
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
#ifdef Q_OS_WIN
    QTcpSocket socket;
    const bool ok = socket.bind(QHostAddress::LocalHost, 0);
    socket.close();
    return ok;
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#endif
}

void MatrixControlApp::prepare(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("8x8 Tessaroute"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    skin::initResources();
    app.installEventFilter(new KeyFilter(&app));
}

int MatrixControlApp::run(int& argc, char** argv) {
    QApplication app(argc, argv);
    prepare(app);
    if (!canCreateStreamSocket()) return 1;

    Program program;
    program.window().show();
    return app.exec();
}

}  // namespace tessaroute
