#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>

#include "console/TrafficConsoleWindow.h"
#include "discovery/NetworkConfigDialog.h"
#include "general/GeneralPage.h"
#include "matrix/InputButton.h"
#include "matrix/MatrixPageWidget.h"
#include "matrix/OutputGroup.h"
#include "names/NamesDialog.h"
#include "skin/GradientButton.h"
#include "skin/SkinMenu.h"
#include "system/ProgramDriver.h"

namespace tessaroute {
namespace {

using testing::waitFor;

constexpr const char* kConnectFailed = "Connect to Matrix failed!";
// Long enough for a machine under sanitizers with every core busy; a passing run never waits it.
constexpr int kPatienceMs = 30000;

struct ProgramTest : ::testing::Test, testing::ProgramDriver {
    template <typename T>
    T* control(QWidget* root, const QString& name, const QString& description = {}) {
        T* found = findControl<T>(root, name, description);
        if (!found) ADD_FAILURE() << "no control named " << name.toStdString();
        return found;
    }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        button->click();
    }

    // The pages look at a fresh TCP connection once, on a real timer (100 ms after "Connect", 150 ms
    // after a page switch). A loaded machine can miss that look; the page then says "Connect to
    // Matrix failed!" and, as a person would, the test tries again. Nothing here waits a fixed time.
    bool retryUntil(const std::function<void()>& attempt, const std::function<bool()>& done) {
        const QDeadlineTimer deadline(kPatienceMs);
        NoticeState& notice = program->popups().notice;
        while (!deadline.hasExpired()) {
            attempt();
            const auto failed = [&] { return notice.shown() && notice.text() == kConnectFailed; };
            waitFor([&] { return done() || failed(); }, static_cast<int>(deadline.remainingTime()));
            if (done()) return true;
            waitFor([&] { return !notice.shown(); }, static_cast<int>(deadline.remainingTime()));
        }
        return done();
    }
    // "Connect" on the TCP group until the link is up; a connection that came after the page's look
    // is dropped by the next press, as the page shows it closed.
    bool connectTcp(QAbstractButton* connect) {
        return retryUntil(
            [&] {
                if (program->state().socketConnected) connect->click();
                connect->click();
            },
            [&] { return program->state().linkUp; });
    }
    // The simulated matrix at 127.0.3.`octet`, found by "Search" in TCP mode: the "Matrix  IP" list.
    QComboBox* searchFindsTheMatrixAt(std::uint8_t octet) {
        EXPECT_TRUE(broadcastTarget().isLoopback());
        device.state().mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
        device.state().ip = {127, 0, 3, octet};
        EXPECT_TRUE(sim.listenUdp()) << sim.errorString().toStdString();
        start();
        click(control<QRadioButton>(page(PageId::General), QStringLiteral("TCP Control Mode")));
        auto* ip = control<QComboBox>(page(PageId::General), QStringLiteral("Matrix  IP"));
        click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Search")));
        const QString address = QStringLiteral("127.0.3.%1").arg(octet);
        EXPECT_TRUE(waitFor(
            [&] { return ip->findText(address + GeneralPage::kMacSeparator, Qt::MatchStartsWith) >= 0; }));
        return ip;
    }
    // Typed over what the edit holds, as the operator does.
    static void retype(QLineEdit* edit, const QString& text) {
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The Matrix page taken over and its eight routes read.
    bool openMatrixPage(const std::array<std::uint8_t, 8>& routes) {
        bool first = true;
        return retryUntil(
            [&] {
                if (!first) clickLabel(PageId::General);
                first = false;
                clickLabel(PageId::Matrix);
            },
            [&] { return page(PageId::Matrix) && routesShown(routes) && matrixPageIdle(); });
    }
};

TEST_F(ProgramTest, SerialLinkStatusBeepAndRouting) {
    ASSERT_TRUE(sim.addSerial(ports.filePath(QStringLiteral("COM3"))));
    start();
    ASSERT_TRUE(openCom3());
    auto* beep = control<QCheckBox>(page(PageId::General), QStringLiteral("Enable Beep "));
    // The beep read follows the IR read; the box shows the matrix's setting.
    ASSERT_TRUE(
        waitFor([&] { return !sim.errorString().isEmpty() || device.state().beepOn == beep->isChecked(); }));

    ASSERT_TRUE(readStatus());
    EXPECT_EQ(lineText(QStringLiteral("IN1")), QStringLiteral("HDMI IN1: Connect"));
    EXPECT_EQ(lineText(QStringLiteral("IN2")), QStringLiteral("HDMI IN2: Disconnect"));
    EXPECT_EQ(lineText(QStringLiteral("OUTA")), QStringLiteral("HDMI OUTA: Disconnect"));
    EXPECT_EQ(lineText(QStringLiteral("OUTH")), QStringLiteral("HDMI OUTH: Connect"));

    click(beep);
    EXPECT_FALSE(beep->isChecked()) << "the box waits for the matrix";
    EXPECT_TRUE(waitFor([&] { return beep->isChecked(); }));
    EXPECT_TRUE(device.state().beepOn);

    // The Matrix page takes the serial link over and reads the eight routes.
    clickLabel(PageId::Matrix);
    ASSERT_TRUE(page(PageId::Matrix));
    EXPECT_TRUE(waitFor([&] { return routesShown(device.state().routes); }));
    EXPECT_TRUE(waitFor([&] { return matrixPageIdle(); }));

    click(inputButton(2, 3));
    EXPECT_FALSE(inputButton(2, 3)->isChecked()) << "only a confirmed route is shown";
    EXPECT_TRUE(waitFor([&] { return inputButton(2, 3)->isChecked() && display(2) == QStringLiteral("3"); }));
    EXPECT_EQ(device.state().routes[1], 3);
    EXPECT_FALSE(inputButton(2, 7)->isChecked());

    // The traffic console, from the caption menu, shows what each page sent and received.
    QAction* openConsole = nullptr;
    for (QAction* action : program->window().systemMenu()->actions())
        if (action->text() == QStringLiteral("Traffic console...")) openConsole = action;
    ASSERT_TRUE(openConsole);
    openConsole->trigger();
    auto* console = program->window().findChild<console::TrafficConsoleWindow*>();
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->isVisible());
    EXPECT_FALSE(console->isModal());
    EXPECT_TRUE(
        console->view(PageId::General)->toPlainText().contains(QStringLiteral("status of IN1: connected")));
    EXPECT_TRUE(
        console->view(PageId::Matrix)->toPlainText().contains(QStringLiteral("route input 3 to output B")));

    // Back on the General page the serial link is the General page's again.
    clickLabel(PageId::General);
    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Status")));
    EXPECT_TRUE(
        waitFor([&] { return lineText(QStringLiteral("OUTH")) == QStringLiteral("HDMI OUTH: Connect"); }));
}

TEST_F(ProgramTest, NamesFromTheMenuAndTheMatrixPageAreKeptPerMatrix) {
    start();
    program->state().mode = LinkMode::Tcp;
    program->state().matrixAddress = "192.168.1.10";
    QAction* openNames = nullptr;
    for (QAction* action : program->window().systemMenu()->actions())
        if (action->text() == QStringLiteral("Names...")) openNames = action;
    ASSERT_TRUE(openNames);
    openNames->trigger();
    auto* dialog = program->window().findChild<NamesDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    dialog->inputEdit(3)->setText(QStringLiteral("Laptop"));
    click(dialog->okButton());
    EXPECT_FALSE(dialog->isVisible());

    // Kept in the program's settings, under this matrix only.
    program.reset();
    start();
    program->state().mode = LinkMode::Tcp;
    program->state().matrixAddress = "192.168.1.10";
    clickLabel(PageId::Matrix);
    auto* matrix = dynamic_cast<MatrixPageWidget*>(page(PageId::Matrix));
    ASSERT_TRUE(matrix);
    click(matrix->namesButton());
    dialog = program->window().findChild<NamesDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->inputEdit(3)->text(), QStringLiteral("Laptop"));
    click(dialog->cancelButton());
    // No port read yet: the description says so after the name.
    EXPECT_EQ(matrix->group(1)->inputButton(3)->accessibleDescription(),
              QStringLiteral("Input 3: Laptop, source not known until read"));
    program->state().matrixAddress = "192.168.1.11";
    program->openNames();
    EXPECT_EQ(dialog->inputEdit(3)->text(), QString());
    EXPECT_EQ(matrix->group(1)->inputButton(3)->accessibleDescription(),
              QStringLiteral("source not known until read"));
}

// Names, file paths and reasons come from outside (a names file, the server, the file system). Qt
// would take a label or tooltip that looks like markup as markup and load the files it names, so an
// "<img src=/dev/zero>" would be read at the first paint or hover. Every page shows them as written.
TEST_F(ProgramTest, TextFromOutsideIsShownAsWrittenNeverAsMarkup) {
    ASSERT_TRUE(sim.addSerial(ports.filePath(QStringLiteral("COM3"))));
    start();
    ASSERT_TRUE(openCom3());
    // Names are distinct, and 24 characters at most.
    const QString hostile = QStringLiteral("%1 <img src=/dev/zero>");
    program->openNames();
    auto* names = program->window().findChild<NamesDialog*>();
    ASSERT_TRUE(names);
    for (int n = 1; n <= 8; ++n) {
        names->inputEdit(n)->setText(hostile.arg(QStringLiteral("i%1").arg(n)));
        names->outputEdit(n)->setText(hostile.arg(QStringLiteral("o%1").arg(n)));
    }
    click(names->okButton());
    ASSERT_FALSE(names->isVisible()) << names->findChild<QLabel*>()->text().toStdString();

    // An EDID file in a folder whose name looks like markup: the path and the file's summary.
    QTemporaryDir files;
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("<img src=x>")));
    const QString edidFile = files.filePath(QStringLiteral("<img src=x>/edid.bin"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TESSAROUTE_EDID_DATA_DIR "/Goldstar-GSM0001-0381DC198A8B.bin"), edidFile));
    clickLabel(PageId::Edid);
    ASSERT_TRUE(page(PageId::Edid));
    click(control<QAbstractButton>(page(PageId::Edid), QStringLiteral("Open")));
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = program->window().findChild<QFileDialog*>()) != nullptr; }));
    chooser->selectFile(edidFile);
    static_cast<QDialog*>(chooser)->accept();
    ASSERT_TRUE(waitFor([&] {
        return control<QLineEdit>(page(PageId::Edid), QStringLiteral("EDID file"))->text() == edidFile;
    }));
    clickLabel(PageId::Matrix);
    ASSERT_TRUE(page(PageId::Matrix));
    clickLabel(PageId::General);

    int seen = 0;
    const auto asMarkup = [](const QString& text) { return text.contains(QStringLiteral("<img")); };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* w : top->findChildren<QWidget*>()) {
            SCOPED_TRACE(w->objectName().toStdString() + " " + w->accessibleName().toStdString());
            if (auto* label = qobject_cast<QLabel*>(w);
                label && label->text().contains(QStringLiteral("<img"))) {
                ++seen;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
            if (w->toolTip().contains(QStringLiteral("&lt;img"))) ++seen;
            EXPECT_FALSE(asMarkup(w->toolTip()) && Qt::mightBeRichText(w->toolTip()))
                << w->toolTip().toStdString();
            if (auto* list = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < list->count(); ++i) {
                    const QString tip = list->itemData(i, Qt::ToolTipRole).toString();
                    EXPECT_FALSE(asMarkup(tip) && Qt::mightBeRichText(tip)) << tip.toStdString();
                }
            }
        }
    }
    // The names and the path did reach the labels and tooltips of the pages looked at.
    EXPECT_GE(seen, 16);
}

TEST_F(ProgramTest, SerialLinkEdidPageSetsOpensAndDownloadsAFile) {
    ASSERT_TRUE(sim.addSerial(ports.filePath(QStringLiteral("COM3"))));
    start();
    ASSERT_TRUE(openCom3());

    // Page entry reads every input's EDID.
    clickLabel(PageId::Edid);
    ASSERT_TRUE(page(PageId::Edid));
    auto value = [&](int n) {
        return control<QLabel>(page(PageId::Edid), QStringLiteral("IN%1 EDID").arg(n))->text();
    };
    ASSERT_TRUE(waitFor([&] { return value(8) == QStringLiteral("1080p,Stereo Audio 2.0"); }));

    auto* mode = control<QComboBox>(page(PageId::Edid), QStringLiteral("Set EDID Mode"));
    mode->setCurrentIndex(10);
    mode->activated(10);
    auto* setTarget = control<QComboBox>(page(PageId::Edid), QStringLiteral("Set EDID Mode target"));
    setTarget->setCurrentIndex(1);
    setTarget->activated(1);
    click(control<QAbstractButton>(page(PageId::Edid), QStringLiteral("Set EDID")));
    ASSERT_TRUE(waitFor([&] { return value(2) == QStringLiteral("4K2K,Dolby/DTS 5.1"); }));
    ASSERT_TRUE(waitFor([&] { return !program->popups().busy.shown(); }));

    // The file chooser, answered as the operator answers it.
    click(control<QAbstractButton>(page(PageId::Edid), QStringLiteral("Open")));
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = program->window().findChild<QFileDialog*>()) != nullptr; }));
    EXPECT_EQ(chooser->nameFilters(), QStringList{QStringLiteral("Binary file(*.BIN)")});
    const QString file = QStringLiteral(TESSAROUTE_EDID_DATA_DIR "/Goldstar-GSM0001-0381DC198A8B.bin");
    chooser->selectFile(file);
    static_cast<QDialog*>(chooser)->accept();
    auto* contents = control<QLabel>(page(PageId::Edid), QStringLiteral("EDID file contents"));
    ASSERT_TRUE(waitFor([&] { return contents->text().contains(QStringLiteral("GSM0001")); }));
    EXPECT_EQ(control<QLineEdit>(page(PageId::Edid), QStringLiteral("EDID file"))->text(), file);

    auto* target = control<QComboBox>(page(PageId::Edid), QStringLiteral("Download EDID target"));
    target->setCurrentIndex(3);
    target->activated(3);
    click(control<QAbstractButton>(page(PageId::Edid), QStringLiteral("Download EDID")));
    ASSERT_TRUE(waitFor([&] { return value(4) == QStringLiteral("User define"); }));
    EXPECT_EQ(device.edid().input(4).source, sim::InputEdid::Source::Downloaded);
    ASSERT_TRUE(
        waitFor([&] { return !program->popups().notice.shown() && !program->popups().busy.shown(); }));
}

TEST_F(ProgramTest, TcpLinkToATypedAddress) {
    // The matrix's port is fixed, so the address is this process's own.
    const QString address = testing::loopbackOfThisProcess();
    ASSERT_TRUE(sim.listenTcp(QHostAddress(address), 8000)) << sim.errorString().toStdString();
    start();
    click(control<QRadioButton>(page(PageId::General), QStringLiteral("TCP Control Mode")));
    auto* ip = control<QComboBox>(page(PageId::General), QStringLiteral("Matrix  IP"));
    ip->lineEdit()->setText(address);
    emit ip->lineEdit()->editingFinished();
    ASSERT_EQ(program->state().matrixAddress, address.toStdString());

    // Confirmed as soon as the connection is up.
    auto* connect = control<QAbstractButton>(page(PageId::General), QStringLiteral("Connect"),
                                             QStringLiteral("Opens or closes the TCP link"));
    ASSERT_TRUE(connect);
    ASSERT_TRUE(connectTcp(connect));
    EXPECT_EQ(connect->text(), QStringLiteral("Disconnect"));
    // Let the device, size, version, IR and beep reads finish first, as a person would.
    const TracePane& trace = program->window().pageWidget(PageId::General)->page().link().trace();
    ASSERT_TRUE(
        waitFor([&] { return QString::fromStdString(trace.received()).count(QStringLiteral("\r\n")) == 5; }));
    EXPECT_EQ(lineText(QStringLiteral("OUTH")), QString()) << "the read after connecting leaves the ports";

    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Status")));
    EXPECT_TRUE(
        waitFor([&] { return lineText(QStringLiteral("OUTH")) == QStringLiteral("HDMI OUTH: Connect"); }));
    EXPECT_EQ(lineText(QStringLiteral("IN4")), QStringLiteral("HDMI IN4: Disconnect"));

    ASSERT_TRUE(openMatrixPage(device.state().routes));
    click(inputButton(5, 1));
    EXPECT_TRUE(waitFor([&] { return inputButton(5, 1)->isChecked(); }));
    EXPECT_EQ(device.state().routes[4], 1);
}

TEST_F(ProgramTest, StartsAtTheLastLinkAndAddressAndConnectsOnlyWhenAsked) {
    const QString address = testing::loopbackOfThisProcess();
    ASSERT_TRUE(sim.listenTcp(QHostAddress(address), 8000)) << sim.errorString().toStdString();
    ASSERT_TRUE(sim.addSerial(ports.filePath(QStringLiteral("COM3"))));
    {
        QtSettings earlierRun(settingsFile());
        earlierRun.setValue(stored::kLinkMode, "TCP");
        earlierRun.setValue(stored::kComEntry, "COM3");
        earlierRun.setValue(stored::kMatrixAddress, address.toStdString());
    }
    start();
    EXPECT_TRUE(
        control<QRadioButton>(page(PageId::General), QStringLiteral("TCP Control Mode"))->isChecked());
    auto* ip = control<QComboBox>(page(PageId::General), QStringLiteral("Matrix  IP"));
    EXPECT_TRUE(ip->isEnabled());
    EXPECT_EQ(ip->currentText(), address);
    EXPECT_EQ(control<QComboBox>(page(PageId::General), QStringLiteral("Port"))->currentText(),
              QStringLiteral("COM3"));
    auto* connect = control<QAbstractButton>(page(PageId::General), QStringLiteral("Connect"),
                                             QStringLiteral("Opens or closes the TCP link"));
    ASSERT_TRUE(connect);
    QCoreApplication::processEvents();
    EXPECT_EQ(connect->text(), QStringLiteral("Connect"));
    EXPECT_EQ(sim.tcpClientCount(), 0);
    EXPECT_EQ(sim.framesHandled(), 0);

    // The operator presses "Connect": the kept address is the one it goes to.
    ASSERT_TRUE(connectTcp(connect));
    program->window().move(30, 40);
    program->window().close();
    EXPECT_EQ(QtSettings(settingsFile()).value(stored::kWindowPosition), "30,40");
}

TEST_F(ProgramTest, ConfigGivesTheMatrixFoundAStaticAddressAndTheSearchFindsItThere) {
    QComboBox* ip = searchFindsTheMatrixAt(20);
    if (HasFailure()) return;

    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Config...")));
    NetworkConfigDialog* dialog = program->networkConfigDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(control<QLineEdit>(dialog, QStringLiteral("MAC byte 6"))->text(), QStringLiteral("5F"));
    click(control<QRadioButton>(dialog, QStringLiteral("Static IP")));
    retype(control<QLineEdit>(dialog, QStringLiteral("IP address octet 4")), QStringLiteral("50"));
    click(control<QAbstractButton>(dialog, QStringLiteral("OK")));
    EXPECT_FALSE(dialog->isVisible());

    ConfigurePopup& popup = program->logic().configurePopup();
    ASSERT_TRUE(waitFor([&] { return popup.text() == ConfigurePopup::kSucceededText; }));
    EXPECT_EQ(device.state().ip, (std::array<std::uint8_t, 4>{127, 0, 3, 50}));
    // The follow-up search starts 2.5 s after the confirmation and ends the flow when it finds the matrix.
    ASSERT_TRUE(waitFor(
        [&] {
            return ip->findText(QStringLiteral("127.0.3.50") + GeneralPage::kMacSeparator,
                                Qt::MatchStartsWith) >= 0;
        },
        8000));
    EXPECT_EQ(ip->count(), 1);
    EXPECT_TRUE(waitFor([&] { return !popup.shown(); }));
}

TEST_F(ProgramTest, ANewMacFromAConfigTakesTheMatrixNamesAlong) {
    searchFindsTheMatrixAt(21);
    if (HasFailure()) return;
    program->names().refresh();
    MatrixNames names;
    names.inputs[2] = "Laptop";
    ASSERT_FALSE(program->names().store(names));

    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Config...")));
    NetworkConfigDialog* dialog = program->networkConfigDialog();
    ASSERT_TRUE(dialog);
    retype(control<QLineEdit>(dialog, QStringLiteral("MAC byte 6")), QStringLiteral("60"));
    click(control<QAbstractButton>(dialog, QStringLiteral("OK")));

    ConfigurePopup& popup = program->logic().configurePopup();
    ASSERT_TRUE(waitFor([&] { return popup.text() == ConfigurePopup::kSucceededText; }));
    EXPECT_EQ(device.state().mac[5], 0x60);
    EXPECT_EQ(program->names().names(), names);
    // The follow-up search selects the matrix by its new MAC, and the names are still its own.
    ASSERT_TRUE(waitFor([&] { return !popup.shown(); }, 8000));
    program->names().refresh();
    EXPECT_EQ(program->names().key(), "names/mac-0a1b2c3d4e60");
    EXPECT_EQ(program->names().names(), names);
}

}  // namespace
}  // namespace tessaroute
