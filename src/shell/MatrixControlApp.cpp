#include "shell/MatrixControlApp.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include "link/LinkState.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "shell/AppContext.h"
#include "shell/KeyFilter.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowLogic.h"
#include "shell/Popups.h"
#include "skin/Icons.h"

#ifdef Q_OS_WIN
#include <QTcpSocket>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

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

}  // namespace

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

int MatrixControlApp::run(int& argc, char** argv, PageWidgetFactory pages) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("8x8 Tessaroute"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    skin::initResources();
    if (!canCreateStreamSocket()) return 1;

    KeyFilter keys;
    app.installEventFilter(&keys);

    LinkState state;
    Popups popups;
    QtTimerFactory timers;
    QtTcpLink tcp;
    MainWindowLogic logic(state, popups, timers);
    QtSerialPortFactory serialPorts(
        [&logic] { logic.notify(Notification::Configure, MainWindowLogic::kSerialFailure); });
    PortDirectory portProbe;
    QtDiscoverySocket discovery;
    AppContext context{state, tcp, popups, logic, timers, serialPorts, portProbe, discovery};

    MainWindow window(context, logic, std::move(pages));
    window.show();
    scheduleScreenshot(window);
    return app.exec();
}

}  // namespace tessaroute
