#pragma once

// The whole program on its Qt adapters next to the in-process simulated matrix, driven through its
// controls as its user would: the system tests and the screenshot tool share it.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cstdint>
#include <memory>

#include "integration/RealIo.h"
#include "shell/PageLabel.h"
#include "shell/Program.h"
#include "shell/ProgramPages.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"
#include "skin/DigitDisplay.h"

namespace tessaroute::testing {

class ProgramDriver {
  public:
    ProgramDriver() {
        qputenv("TESSAROUTE_PORT_DIR", ports.path().toLocal8Bit());
        device.state().routes = {8, 7, 6, 5, 4, 3, 2, 1};
        device.state().inputConnected = {true, false, true, false, true, false, true, false};
        device.state().outputConnected = {false, true, false, true, false, true, false, true};
        device.state().beepOn = false;
    }
    ~ProgramDriver() { qunsetenv("TESSAROUTE_PORT_DIR"); }
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // The program as start-up builds it, its window shown; its settings file is the driver's own
    // (empty unless a test wrote one), never the user's.
    void start() {
        program = std::make_unique<Program>(std::make_unique<QtSettings>(settingsFile()));
        program->window().show();
    }
    QString settingsFile() const { return settingsDir.filePath(QStringLiteral("tessaroute.conf")); }

    // A control found as assistive technology finds it: by type and accessible name; null if none.
    template <typename T>
    static T* findControl(QWidget* root, const QString& name, const QString& description = {}) {
        if (!root) return nullptr;
        for (T* w : root->findChildren<T*>())
            if (w->accessibleName() == name &&
                (description.isEmpty() || w->accessibleDescription() == description))
                return w;
        return nullptr;
    }

    QWidget* page(PageId id) { return program->window().pageWidget(id); }
    void clickLabel(PageId id) { QTest::mouseClick(program->window().pageLabel(id), Qt::LeftButton); }
    QString lineText(const QString& name) {
        auto* line = findControl<QLabel>(page(PageId::General), name);
        return line ? line->text() : QString();
    }
    QString display(int output) {
        const QString name = QStringLiteral("OUTPUT %1 display").arg(QChar('A' + output - 1));
        auto* digits = findControl<skin::DigitDisplay>(page(PageId::Matrix), name);
        return digits ? digits->text() : QString();
    }
    QAbstractButton* inputButton(int output, int input) {
        const QString name = QStringLiteral("OUTPUT %1 input %2").arg(QChar('A' + output - 1)).arg(input);
        return findControl<QAbstractButton>(page(PageId::Matrix), name);
    }
    bool routesShown(const std::array<std::uint8_t, 8>& routes) {
        for (int k = 1; k <= 8; ++k) {
            const int n = routes[static_cast<std::size_t>(k - 1)];
            QAbstractButton* button = inputButton(k, n);
            if (display(k) != QString::number(n) || !button || !button->isChecked()) return false;
        }
        return true;
    }
    bool matrixPageIdle() {
        PageWidget* widget = program->window().pageWidget(PageId::Matrix);
        return widget && !widget->page().busy();
    }

    // COM3 of the simulated matrix chosen in the port list and opened with "Connect".
    bool openCom3() {
        auto* portList = findControl<QComboBox>(page(PageId::General), QStringLiteral("Port"));
        if (!portList || !waitFor([&] { return portList->findText(QStringLiteral("COM3")) >= 0; }))
            return false;
        portList->setCurrentIndex(portList->findText(QStringLiteral("COM3")));
        auto* connect = findControl<QAbstractButton>(page(PageId::General), QStringLiteral("Connect"),
                                                     QStringLiteral("Opens or closes the COM link"));
        if (!connect) return false;
        connect->click();
        return program->state().comOpen;
    }
    // "Status", until the sixteen port lines are filled and the progress popup has gone.
    bool readStatus() {
        auto* status = findControl<QAbstractButton>(page(PageId::General), QStringLiteral("Status"));
        if (!status) return false;
        status->click();
        return waitFor([&] { return !lineText(QStringLiteral("OUTH")).isEmpty(); }) &&
               waitFor([&] { return !program->popups().busy.shown(); });
    }

    QTemporaryDir ports;
    QTemporaryDir settingsDir;
    sim::MatrixDevice device;
    sim::SimServer sim{device};
    std::unique_ptr<Program> program;
};

}  // namespace tessaroute::testing
