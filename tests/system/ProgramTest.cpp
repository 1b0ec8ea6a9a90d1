#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "integration/RealIo.h"
#include "shell/MatrixControlApp.h"
#include "shell/PageLabel.h"
#include "shell/ProgramPages.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"
#include "skin/DigitDisplay.h"

namespace tessaroute {
namespace {

using testing::waitFor;

// Every control is found as assistive technology finds it: by type and accessible name.
template <typename T>
T* control(QWidget* root, const QString& name, const QString& description = {}) {
    for (T* w : root->findChildren<T*>())
        if (w->accessibleName() == name &&
            (description.isEmpty() || w->accessibleDescription() == description))
            return w;
    ADD_FAILURE() << "no control named " << name.toStdString();
    return nullptr;
}

struct ProgramTest : ::testing::Test {
    ProgramTest() {
        qputenv("TESSAROUTE_PORT_DIR", ports.path().toLocal8Bit());
        device.state().routes = {8, 7, 6, 5, 4, 3, 2, 1};
        device.state().inputConnected = {true, false, true, false, true, false, true, false};
        device.state().outputConnected = {false, true, false, true, false, true, false, true};
        device.state().beepOn = false;
    }
    ~ProgramTest() override { qunsetenv("TESSAROUTE_PORT_DIR"); }

    QWidget* page(PageId id) { return program->window().pageWidget(id); }
    void clickLabel(PageId id) { QTest::mouseClick(program->window().pageLabel(id), Qt::LeftButton); }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        button->click();
    }
    QString lineText(const QString& name) { return control<QLabel>(page(PageId::General), name)->text(); }
    QString display(int output) {
        const QString name = QStringLiteral("OUTPUT %1 display").arg(QChar('A' + output - 1));
        return control<skin::DigitDisplay>(page(PageId::Matrix), name)->text();
    }
    QAbstractButton* inputButton(int output, int input) {
        const QString name = QStringLiteral("OUTPUT %1 input %2").arg(QChar('A' + output - 1)).arg(input);
        return control<QAbstractButton>(page(PageId::Matrix), name);
    }
    bool routesShown(const std::array<std::uint8_t, 8>& routes) {
        for (int k = 1; k <= 8; ++k) {
            const int n = routes[static_cast<std::size_t>(k - 1)];
            if (display(k) != QString::number(n) || !inputButton(k, n)->isChecked()) return false;
        }
        return true;
    }
    // TESSAROUTE_SNAPSHOT_DIR=DIR keeps pictures of the window for the README.
    void snapshot(const QString& name) {
        const QString dir = qEnvironmentVariable("TESSAROUTE_SNAPSHOT_DIR");
        if (!dir.isEmpty())
            program->window().grab().save(dir + QStringLiteral("/screenshot-") + name + ".png");
    }
    void start() {
        program = std::make_unique<Program>();
        program->window().show();
    }

    QTemporaryDir ports;
    sim::MatrixDevice device;
    sim::SimServer sim{device};
    std::unique_ptr<Program> program;
};

TEST_F(ProgramTest, SerialLinkStatusBeepAndRouting) {
    ASSERT_TRUE(sim.addSerial(ports.filePath(QStringLiteral("COM3"))));
    start();
    auto* portList = control<QComboBox>(page(PageId::General), QStringLiteral("Port"));
    ASSERT_TRUE(waitFor([&] { return portList->findText(QStringLiteral("COM3")) >= 0; }));
    portList->setCurrentIndex(portList->findText(QStringLiteral("COM3")));

    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Connect"),
                                   QStringLiteral("Opens or closes the COM link")));
    ASSERT_TRUE(program->state().comOpen);
    auto* beep = control<QCheckBox>(page(PageId::General), QStringLiteral("Enable Beep "));
    // The beep read follows the IR read; the box shows the matrix's setting.
    ASSERT_TRUE(
        waitFor([&] { return !sim.errorString().isEmpty() || device.state().beepOn == beep->isChecked(); }));

    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Status")));
    ASSERT_TRUE(waitFor([&] { return !lineText(QStringLiteral("OUTH")).isEmpty(); }));
    EXPECT_EQ(lineText(QStringLiteral("IN1")), QStringLiteral("HDMI IN1: Connect"));
    EXPECT_EQ(lineText(QStringLiteral("IN2")), QStringLiteral("HDMI IN2: Disconnect"));
    EXPECT_EQ(lineText(QStringLiteral("OUTA")), QStringLiteral("HDMI OUTA: Disconnect"));
    EXPECT_EQ(lineText(QStringLiteral("OUTH")), QStringLiteral("HDMI OUTH: Connect"));
    EXPECT_TRUE(waitFor([&] { return !program->popups().busy.shown(); }));
    snapshot(QStringLiteral("status"));

    click(beep);
    EXPECT_FALSE(beep->isChecked()) << "the box waits for the matrix";
    EXPECT_TRUE(waitFor([&] { return beep->isChecked(); }));
    EXPECT_TRUE(device.state().beepOn);

    // The Matrix page takes the serial link over and reads the eight routes.
    clickLabel(PageId::Matrix);
    ASSERT_TRUE(page(PageId::Matrix));
    EXPECT_TRUE(waitFor([&] { return routesShown(device.state().routes); }));
    EXPECT_TRUE(waitFor([&] { return !program->window().pageWidget(PageId::Matrix)->page().busy(); }));

    click(inputButton(2, 3));
    EXPECT_FALSE(inputButton(2, 3)->isChecked()) << "only a confirmed route is shown";
    EXPECT_TRUE(waitFor([&] { return inputButton(2, 3)->isChecked() && display(2) == QStringLiteral("3"); }));
    EXPECT_EQ(device.state().routes[1], 3);
    EXPECT_FALSE(inputButton(2, 7)->isChecked());
    snapshot(QStringLiteral("matrix"));

    // Back on the General page the serial link is the General page's again.
    clickLabel(PageId::General);
    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Status")));
    EXPECT_TRUE(
        waitFor([&] { return lineText(QStringLiteral("OUTH")) == QStringLiteral("HDMI OUTH: Connect"); }));
}

TEST_F(ProgramTest, TcpLinkToATypedAddress) {
    // A loopback address of this test's own, on the matrix's fixed port.
    const QString address = QStringLiteral("127.0.2.17");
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
    click(connect);
    ASSERT_TRUE(waitFor([&] { return program->state().linkUp; }));
    EXPECT_EQ(connect->text(), QStringLiteral("Disconnect"));
    // A TCP read takes one frame only, so let the IR and beep reads finish first, as a person would.
    const TracePane& trace = program->window().pageWidget(PageId::General)->page().link().trace();
    ASSERT_TRUE(
        waitFor([&] { return QString::fromStdString(trace.received()).count(QStringLiteral("\r\n")) == 2; }));

    click(control<QAbstractButton>(page(PageId::General), QStringLiteral("Status")));
    EXPECT_TRUE(
        waitFor([&] { return lineText(QStringLiteral("OUTH")) == QStringLiteral("HDMI OUTH: Connect"); }));
    EXPECT_EQ(lineText(QStringLiteral("IN4")), QStringLiteral("HDMI IN4: Disconnect"));

    clickLabel(PageId::Matrix);
    EXPECT_TRUE(waitFor([&] { return page(PageId::Matrix) && routesShown(device.state().routes); }));
    EXPECT_TRUE(waitFor([&] { return !program->window().pageWidget(PageId::Matrix)->page().busy(); }));
    click(inputButton(5, 1));
    EXPECT_TRUE(waitFor([&] { return inputButton(5, 1)->isChecked(); }));
    EXPECT_EQ(device.state().routes[4], 1);
}

}  // namespace
}  // namespace tessaroute
