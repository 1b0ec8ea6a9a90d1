#include "shell/MatrixControlApp.h"

#include <QApplication>

#include "shell/KeyFilter.h"
#include "skin/Icons.h"

#ifdef Q_OS_WIN
#include <QTcpSocket>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tessaroute {

Program::Program(PageWidgetFactory pages)
    : logic_(state_, popups_, timers_),
      serialPorts_([this] { logic_.notify(Notification::Configure, MainWindowLogic::kSerialFailure); }),
      context_{state_, tcp_, popups_, logic_, timers_, serialPorts_, portProbe_, discovery_},
      window_(std::make_unique<MainWindow>(context_, logic_, std::move(pages))) {}

// The window and its pages go first: they hold ports and timers made by the members above.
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

int MatrixControlApp::run(int& argc, char** argv, PageWidgetFactory pages) {
    QApplication app(argc, argv);
    prepare(app);
    if (!canCreateStreamSocket()) return 1;

    Program program(std::move(pages));
    program.window().show();
    return app.exec();
}

}  // namespace tessaroute
