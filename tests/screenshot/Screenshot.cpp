// tessaroute_screenshot FOLDER: pictures of the main window for the README, taken on whatever
// display Qt is given. screenshot-main.png as the program opens, screenshot-status.png after
// "Status" over COM3 of the simulated matrix, screenshot-matrix.png on the "Matrix" page with the
// routes read, screenshot-edid.png on the "EDID" page with a real EDID file opened,
// screenshot-firmware.png on the "FW Upgrade" page midway through an upgrade.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <cstdio>

#include "firmware/FirmwarePageWidget.h"
#include "shell/MatrixControlApp.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "system/ProgramDriver.h"

namespace tessaroute {
namespace {

// The window settles (fonts, first paint, the first port probe) before its picture is taken.
constexpr int kSettleMs = 1000;

int fail(const char* what) {
    std::fprintf(stderr, "tessaroute_screenshot: %s\n", what);
    return 1;
}

bool save(testing::ProgramDriver& driver, const QDir& folder, const char* name) {
    const QString file = folder.filePath(QStringLiteral("screenshot-%1.png").arg(QLatin1String(name)));
    if (!driver.program->window().grab().save(file)) return false;
    std::printf("wrote %s\n", qPrintable(file));
    return true;
}

// A firmware file of two parts chosen through the file dialog, then "Upgrade".
// The file chooser the last click opened; earlier ones may linger hidden.
QFileDialog* openChooser(QWidget& window) {
    for (QFileDialog* dialog : window.findChildren<QFileDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

int firmwarePicture(testing::ProgramDriver& driver, const QDir& folder) {
    driver.clickLabel(PageId::Firmware);
    auto* widget = qobject_cast<FirmwarePageWidget*>(driver.page(PageId::Firmware));
    if (!widget || !testing::waitFor([&] { return !widget->logic().deviceLine().empty(); }))
        return fail("the device line was not read");
    Bytes plain{0xA4, 0x5B};
    for (int i = 0; i < 40'000; ++i) plain.push_back(static_cast<std::uint8_t>((i * 7) % 0xA0));
    plain.push_back(0xA3);
    plain.push_back(0x5C);
    for (int i = 0; i < 9'000; ++i) plain.push_back(static_cast<std::uint8_t>((i * 5) % 0xA0));
    const QString path = driver.ports.filePath(QStringLiteral("Kavren88_ms0.0_ir0.0.fw"));
    QFile file(path);
    const Bytes scrambled = firmware::scrambled(plain, firmware::kScrambleKey);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(scrambled.data()), static_cast<qint64>(scrambled.size())) !=
            static_cast<qint64>(scrambled.size()))
        return fail("cannot write the firmware file");
    file.close();

    widget->openButton()->click();
    QFileDialog* dialog = nullptr;
    if (!testing::waitFor([&] { return (dialog = openChooser(driver.program->window())) != nullptr; }))
        return fail("no file dialog");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    if (!testing::waitFor([&] { return !widget->logic().upgrader().image().empty(); }))
        return fail("the firmware file was not loaded");
    widget->upgradeButton()->click();
    if (!testing::waitFor([&] { return widget->logic().progressPosition() > 40'000 * 45 / 100; }, 30'000))
        return fail("the upgrade did not get going");
    return save(driver, folder, "firmware") ? 0 : fail("cannot write the firmware picture");
}

int takePictures(const QDir& folder) {
    testing::ProgramDriver driver;
    // The matrix scripts/run.sh starts: routes 1 to 8, inputs 1, 2, 3, 5 and outputs A, B, D, H in use.
    driver.device.state().routes = {1, 2, 3, 4, 5, 6, 7, 8};
    driver.device.state().inputConnected = {true, true, true, false, true, false, false, false};
    driver.device.state().outputConnected = {true, true, false, true, false, false, false, true};
    driver.start();
    testing::runEventLoop(kSettleMs);
    if (!save(driver, folder, "main")) return fail("cannot write the main picture");

    if (!driver.sim.addSerial(driver.ports.filePath(QStringLiteral("COM3")))) return fail("no COM3");
    if (!driver.openCom3()) return fail("COM3 did not open");
    if (!driver.readStatus()) return fail("the status was not read");
    if (!save(driver, folder, "status")) return fail("cannot write the status picture");

    driver.clickLabel(PageId::Matrix);
    if (!testing::waitFor([&] { return driver.routesShown(driver.device.state().routes); }) ||
        !testing::waitFor([&] { return driver.matrixPageIdle(); }))
        return fail("the routes were not read");
    testing::runEventLoop(kSettleMs / 4);
    if (!save(driver, folder, "matrix")) return fail("cannot write the matrix picture");

    driver.clickLabel(PageId::Edid);
    auto* open = driver.findControl<QAbstractButton>(driver.page(PageId::Edid), QStringLiteral("Open"));
    if (!open) return fail("no EDID page");
    auto* in8 = driver.findControl<QLabel>(driver.page(PageId::Edid), QStringLiteral("IN8 EDID"));
    if (!in8 || !testing::waitFor([&] { return in8->text() != QStringLiteral("Default EDID"); }) ||
        !testing::waitFor([&] { return !driver.program->popups().busy.shown(); }))
        return fail("the EDID status was not read");
    open->click();
    QFileDialog* chooser = nullptr;
    if (!testing::waitFor([&] { return (chooser = openChooser(driver.program->window())) != nullptr; }))
        return fail("no file chooser");
    chooser->selectFile(QStringLiteral(TESSAROUTE_EDID_DATA_DIR "/Goldstar-GSM0001-0381DC198A8B.bin"));
    static_cast<QDialog*>(chooser)->accept();
    auto* contents =
        driver.findControl<QLabel>(driver.page(PageId::Edid), QStringLiteral("EDID file contents"));
    if (!contents || !testing::waitFor([&] { return contents->text().contains(QStringLiteral("GSM0001")); }))
        return fail("the EDID file was not opened");
    testing::runEventLoop(kSettleMs / 4);
    if (!save(driver, folder, "edid")) return fail("cannot write the EDID picture");
    return firmwarePicture(driver, folder);
}

}  // namespace
}  // namespace tessaroute

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tessaroute::MatrixControlApp::prepare(app);
    if (argc != 2) return tessaroute::fail("usage: tessaroute_screenshot FOLDER");
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) return tessaroute::fail("the folder does not exist");
    return tessaroute::takePictures(folder);
}
