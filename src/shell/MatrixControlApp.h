#pragma once

#include "shell/PageWidget.h"

namespace tessaroute {

// Program start: the application object, the socket check, the Qt adapters, the shared state and
// the main window, then the one event loop.
class MatrixControlApp {
  public:
    // Exit code 1 without a window when no stream socket can be created.
    static int run(int& argc, char** argv, PageWidgetFactory pages);
    // Creates and closes one IPv4 stream socket.
    static bool canCreateStreamSocket();
};

}  // namespace tessaroute
