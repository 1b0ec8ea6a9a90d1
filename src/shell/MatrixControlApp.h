#pragma once

#include <memory>

#include "link/LinkState.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageWidget.h"
#include "shell/Popups.h"

class QApplication;

namespace tessaroute {

// The whole program on its Qt adapters: shared state, main window logic and window. Built by the
// start-up, and by tests that drive the program as its user would.
class Program {
  public:
    explicit Program(PageWidgetFactory pages);
    ~Program();

    MainWindow& window() { return *window_; }
    MainWindowLogic& logic() { return logic_; }
    LinkState& state() { return state_; }
    Popups& popups() { return popups_; }

  private:
    LinkState state_;
    Popups popups_;
    QtTimerFactory timers_;
    QtTcpLink tcp_;
    MainWindowLogic logic_;
    QtSerialPortFactory serialPorts_;
    PortDirectory portProbe_;
    QtDiscoverySocket discovery_;
    AppContext context_;
    std::unique_ptr<MainWindow> window_;
};

// Program start: the application object, the socket check, the Qt adapters, the shared state and
// the main window, then the one event loop.
class MatrixControlApp {
  public:
    // Exit code 1 without a window when no stream socket can be created.
    static int run(int& argc, char** argv, PageWidgetFactory pages);
    // Names the application, loads the pictures and installs the application-wide key filter.
    static void prepare(QApplication& app);
    // Creates and closes one IPv4 stream socket.
    static bool canCreateStreamSocket();
};

}  // namespace tessaroute
