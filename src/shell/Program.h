#pragma once

#include <memory>
#include <string>

#include "backup/BackupEngine.h"
#include "backup/BackupPanel.h"
#include "backup/EdidDownloads.h"
#include "console/TrafficLog.h"
#include "discovery/NetworkConfig.h"
#include "link/LinkState.h"
#include "names/NamesBook.h"
#include "names/NamesEditor.h"
#include "page/AppContext.h"
#include "page/PageSet.h"
#include "page/PageWidget.h"
#include "page/Popups.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtFiles.h"
#include "platform/QtSerialPort.h"
#include "platform/QtSettings.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowLogic.h"
#include "shell/ProgramPages.h"

namespace tessaroute {

class BackupDialog;
class NamesDialog;
class NetworkConfigDialog;
namespace console {
class TrafficConsoleWindow;
}

// The whole program on its Qt adapters: shared state, main window logic, the page set and the
// window. Built by the start-up, and by tests that drive the program as its user would.
class Program {
  public:
    // Settings in the standard per-user place, or `settings` (tests and tools keep their own).
    explicit Program(ProgramOptions options = {});
    explicit Program(std::unique_ptr<Settings> settings, ProgramOptions options = {});
    ~Program();

    MainWindow& window() { return *window_; }
    MainWindowLogic& logic() { return logic_; }
    PageSet& pages() { return pages_; }
    LinkState& state() { return state_; }
    Popups& popups() { return popups_; }
    // Made at the first "Config..." and kept; nullptr before.
    NetworkConfigDialog* networkConfigDialog() const { return netConfigDialog_; }
    console::TrafficLog& traffic() { return traffic_; }
    // Opens the traffic console, made at the first "Traffic console..." and kept.
    console::TrafficConsoleWindow& openTrafficConsole();
    // The names of the matrix the program talks to now.
    NamesBook& names() { return names_; }
    // Opens the names dialog, made at the first "Names..." and kept.
    NamesDialog& openNames();
    // Opens the backup window, made at the first "Backup..." and kept.
    BackupDialog& openBackup();

  private:
    // The page widgets as the main window makes them, wired to the program's dialogs and names.
    PageWidgetFactory wired(PageWidgetFactory pages);
    void openNetworkConfig(const std::string& selectedMac);

    ProgramOptions options_;
    LinkState state_;
    Popups popups_;
    QtTimerFactory timers_;
    QtTcpLink tcp_;
    MainWindowLogic logic_;
    QtSerialPortFactory serialPorts_;
    PortDirectory portProbe_;
    QtDiscoverySocket discovery_;
    QtFiles files_;
    std::unique_ptr<Settings> settings_;
    NetworkConfig netConfig_;
    console::TrafficLog traffic_;
    NamesBook names_;
    NamesEditor namesEditor_;
    AppContext context_;
    PageSet pages_;
    std::unique_ptr<MainWindow> window_;
    backup::EdidDownloads downloads_;
    std::unique_ptr<backup::BackupEngine> backupEngine_;
    std::unique_ptr<backup::BackupPanel> backupPanel_;
    BackupDialog* backupDialog_ = nullptr;                     // a child window of window_
    NamesDialog* namesDialog_ = nullptr;                       // a child window of window_
    NetworkConfigDialog* netConfigDialog_ = nullptr;           // a child window of window_
    console::TrafficConsoleWindow* trafficConsole_ = nullptr;  // a child window of window_
};

}  // namespace tessaroute
