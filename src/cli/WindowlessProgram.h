#pragma once

#include <functional>

#include "cli/CliCommandLine.h"
#include "cli/CliLink.h"
#include "console/TrafficLog.h"
#include "link/DiscoverySocket.h"
#include "link/LinkState.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"
#include "link/Timers.h"
#include "names/MatrixNames.h"
#include "page/AppContext.h"
#include "page/Files.h"
#include "page/PageSet.h"
#include "page/Popups.h"
#include "page/Settings.h"
#include "shell/MainWindowLogic.h"

namespace tessaroute {
class EdidPage;
class FirmwarePage;
class GeneralPage;
class MatrixPage;
}  // namespace tessaroute

namespace tessaroute::cli {

// What a windowless program runs on: the platform's adapters (a server's matrix has its own socket
// and port), a clock for the traffic lines, and a way to run a callback once the current event has
// been handled.
struct ProgramAdapters {
    TimerFactory& timers;
    TcpLink& tcp;
    SerialPortFactory& serialPorts;
    DiscoverySocket& discovery;
    Files& files;
    console::TrafficLog::Clock clock;
    std::function<void(std::function<void()>)> post;
};

// The program's pages, main-window logic and popups without a window, on one link's adapters:
// what a command-line run and each of the server's matrices drive as the operator would. The
// program's remembered choices are left alone: the pages keep theirs in `settings`.
class WindowlessProgram {
  public:
    // `names` label the traffic lines; they outlive the program.
    WindowlessProgram(const ProgramAdapters& adapters, const LinkChoice& link, const MatrixNames* names,
                      MemorySettings settings = {});
    WindowlessProgram(const WindowlessProgram&) = delete;
    WindowlessProgram& operator=(const WindowlessProgram&) = delete;

    // Before what observes the pages goes: no traffic line or page reaches it any more.
    void detach();

    GeneralPage& general();
    MatrixPage& matrix();
    EdidPage& edid();
    FirmwarePage& firmware();

    OnePortProbe probe;
    MemorySettings settings;
    LinkState state;
    Popups popups;
    console::TrafficLog traffic;
    MainWindowLogic logic;
    AppContext context;
    PageSet pages;
};

}  // namespace tessaroute::cli
