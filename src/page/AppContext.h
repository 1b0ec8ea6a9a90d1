#pragma once

#include "link/DiscoverySocket.h"
#include "link/LinkState.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"
#include "link/Timers.h"
#include "page/Files.h"
#include "page/Page.h"
#include "page/Popups.h"

namespace tessaroute {

// Everything the application builds once and the pages share. Tests build one with fakes and a
// virtual clock; the program builds one on the Qt adapters.
struct AppContext {
    LinkState& state;
    TcpLink& tcp;
    Popups& popups;
    MainWindowSink& mainWindow;
    TimerFactory& timers;
    SerialPortFactory& serialPorts;
    PortProbe& portProbe;
    DiscoverySocket& discovery;
    Files& files;
    Settings& settings;
};

}  // namespace tessaroute
