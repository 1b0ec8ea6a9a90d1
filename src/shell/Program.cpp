/*
 * Builds the program's parts over one shared link state and connects them by callbacks that
 * capture this object. Members are built in the order of their declaration, so a callback may name
 * a later member as long as it is not called before that member exists. Page widgets are tied to
 * the dialogs, names and downloads as the factory makes them, and the dialogs are made on first
 * use as children of the main window. A one-second timer keeps the names current, and the backup
 * engine is driven by wake-ups and a 50 ms timer.
 */
#include "shell/Program.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "backup/BackupDialog.h"
#include "backup/KeptPresets.h"
#include "console/TrafficConsoleWindow.h"
#include "discovery/NetworkConfigDialog.h"
#include "edid/EdidPageWidget.h"
#include "general/GeneralPage.h"
#include "general/GeneralPageWidget.h"
#include "matrix/MatrixPage.h"
#include "matrix/MatrixPageWidget.h"
#include "names/NamesDialog.h"
#include "platform/LocalDayClock.h"
#include "shell/EventLines.h"
#include "shell/ProgramPageWidgets.h"
#include "skin/SkinMenu.h"

namespace tessaroute {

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
                 // pages_ is declared after names_, so this must not run before the page set is
                 // built. Without a General page the cast gives null and the selected MAC is
                 // empty.
                 const auto* general = dynamic_cast<const GeneralPage*>(pages_.created(PageId::General));
                 return identityOf(state_, general ? general->selectedMac() : std::string());
             }),
      namesEditor_(names_, files_),
      context_{state_,       tcp_,       popups_,    logic_, timers_,
               serialPorts_, portProbe_, discovery_, files_, *settings_},
      pages_(context_, programPages(logic_, options_), &traffic_),
      window_(std::make_unique<MainWindow>(context_, logic_, pages_, wired(programPageWidgets()))),
      downloads_(
          *settings_, [this] { return names_.key(); },
          [] {
              return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")).toStdString();
          }) {
    files_.setDialogParent(window_.get());
    names_.refresh();
    traffic_.setNames(&names_.names());
    logEvents(logic_, popups_.notice, state_, traffic_);
    // Names kept under the old MAC move to the new one, so a reconfigured matrix does not lose
    // them.
    netConfig_.setConfiguredListener(
        [this](const std::string& fromMac, const std::string& toMac) { names_.moveMac(fromMac, toMac); });
    // The address, the COM port and the search result change in different places with no common
    // signal; a look each second keeps the shown names with the matrix.
    auto* namesLook = new QTimer(window_.get());
    // The window is the context object, so the connection ends with it and the lambda cannot run
    // later.
    QObject::connect(namesLook, &QTimer::timeout, window_.get(), [this] { names_.refresh(); });
    namesLook->start(1000);
    skin::SkinMenu* menu = window_->systemMenu();
    auto* console = new QAction(QStringLiteral("Traffic console..."), menu);
    // In an empty menu value(0) is null, and insertAction() then appends. The three entries go in
    // at 0, 1 and 2, so they lead the menu as console, names, backup, and each index counts on the
    // insertions before it.
    menu->insertAction(menu->actions().value(0), console);
    QObject::connect(console, &QAction::triggered, window_.get(), [this] { openTrafficConsole(); });
    auto* names = new QAction(QStringLiteral("Names..."), menu);
    menu->insertAction(menu->actions().value(1), names);
    QObject::connect(names, &QAction::triggered, window_.get(), [this] { openNames(); });

    downloads_.attach(logic_, pages_);
    // A page switch and its entry reads run on the main window's timers, with no outcome to wake
    // the engine, so it also looks again every 50 ms while it runs (and only then).
    auto* backupLook = new QTimer(window_.get());
    // The engine is made further down. The timer is started only by the wake callback and ticks
    // from the event loop, so the engine exists by the first tick.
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
                // Refreshed first, so that a backup does not take names that lag up to a second
                // behind the matrix in use.
                names_.refresh();
                return names_.names();
            },
        .storeNames = [this](const MatrixNames& names) { return names_.store(names); },
        .presets = [this] { return backup::keptPresets(settings_.get()); },
        .storePresets =
            [this](const std::array<backup::Preset, backup::kPorts>& presets) {
                // The settings are written before the Matrix page is told to reload; if there is
                // no such page, storing them is enough.
                backup::storePresets(*settings_, presets);
                if (auto* matrix = pages_.find<MatrixPage>(PageId::Matrix)) matrix->reloadPresets();
            },
        // Outcomes come from inside a page's handling: the engine moves on once it is over.
        .wake =
            [this, backupLook] {
                // Calling start() on a running timer would begin its 50 ms again, so frequent
                // wake-ups could keep putting off the tick.
                if (!backupLook->isActive()) backupLook->start(50);
                QTimer::singleShot(0, window_.get(), [this] { backupEngine_->advance(); });
            }});
    backupPanel_ = std::make_unique<backup::BackupPanel>(*backupEngine_, files_);
    auto* backupAction = new QAction(QStringLiteral("Backup..."), menu);
    menu->insertAction(menu->actions().value(2), backupAction);
    QObject::connect(backupAction, &QAction::triggered, window_.get(), [this] { openBackup(); });
}

BackupDialog& Program::openBackup() {
    // The dialog is made before the panel opens, so it is already there for the panel's first
    // opening.
    if (!backupDialog_) backupDialog_ = new BackupDialog(*backupPanel_, window_.get());
    backupPanel_->open();
    return *backupDialog_;
}

console::TrafficConsoleWindow& Program::openTrafficConsole() {
    if (!trafficConsole_)
        trafficConsole_ = new console::TrafficConsoleWindow(traffic_, files_, window_.get());
    // Calling this again also brings back a console that is open but covered by another window.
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
    // A null widget from the inner factory is passed on unchanged: qobject_cast of null is null,
    // so each block below is skipped.
    return [this, pages = std::move(pages)](PageId id, Page& page, QWidget* parent) {
        std::unique_ptr<PageWidget> widget = pages(id, page, parent);
        if (auto* general = qobject_cast<GeneralPageWidget*>(widget.get())) {
            QObject::connect(general, &GeneralPageWidget::configRequested, general,
                             [this, general] { openNetworkConfig(general->logic().selectedMac()); });
            general->setNames(names_.names());
            // The listener is not removed when the page widget goes. The QPointer is null by then,
            // so a later change of names does nothing here.
            names_.onChange([this, shown = QPointer<GeneralPageWidget>(general)] {
                if (shown) shown->setNames(names_.names());
            });
        }
        if (auto* matrix = qobject_cast<MatrixPageWidget*>(widget.get())) {
            QObject::connect(matrix, &MatrixPageWidget::namesRequested, matrix, [this] { openNames(); });
            matrix->setNames(names_.names());
            // The General page is looked up at each call, because it may not exist yet; the signal
            // is then Unknown.
            matrix->setSignalSource([this](bool input, int port) {
                const auto* general = dynamic_cast<const GeneralPage*>(pages_.created(PageId::General));
                return general ? general->portSignal(input, port) : PortSignal::Unknown;
            });
            names_.onChange([this, shown = QPointer<MatrixPageWidget>(matrix)] {
                if (shown) shown->setNames(names_.names());
            });
        }
        if (auto* edid = qobject_cast<EdidPageWidget*>(widget.get())) {
            edid->setNames(names_.names());
            // An input with no recorded download gets an empty note.
            edid->setDownloadNote([this](int input) {
                const auto download = downloads_.lastDownload(input);
                return download ? backup::describeDownload(*download) : std::string();
            });
            names_.onChange([this, shown = QPointer<EdidPageWidget>(edid)] {
                if (shown) shown->setNames(names_.names());
            });
            downloads_.onChange([shown = QPointer<EdidPageWidget>(edid)] {
                if (shown) shown->showDownloads();
            });
        }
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
    // Members are destroyed in reverse order of declaration. Without this reset the backup panel,
    // the engine and the downloads would go before the window, whose backup dialog and timers use
    // them.
    window_.reset();
}

}  // namespace tessaroute
