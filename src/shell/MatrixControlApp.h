#pragma once

class QApplication;

namespace tessaroute {

// Program start: the application object, the socket check, the Qt adapters, the shared state and
// the main window, then the one event loop.
class MatrixControlApp {
  public:
    // Exit code 1 without a window when no stream socket can be created, 2 on a bad option.
    static int run(int& argc, char** argv);
    // Names the application, loads the pictures and installs the application-wide key filter.
    static void prepare(QApplication& app);
    // Creates and closes one IPv4 stream socket.
    static bool canCreateStreamSocket();
};

}  // namespace tessaroute
