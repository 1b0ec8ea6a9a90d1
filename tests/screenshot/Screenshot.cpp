// tessaroute_screenshot FOLDER: pictures of the main window for the README, taken on whatever
// display Qt is given. screenshot-main.png as the program opens, screenshot-status.png after
// "Status" over COM3 of the simulated matrix, screenshot-matrix.png on the "Matrix" page after a
// route was switched, screenshot-edid.png on the "EDID" page with a real EDID file opened.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <cstdio>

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

int takePictures(const QDir& folder) {
    testing::ProgramDriver driver;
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
    QAbstractButton* input = driver.inputButton(2, 3);
    if (!input) return fail("no input button");
    input->click();
    if (!testing::waitFor([&] { return input->isChecked() && driver.display(2) == QStringLiteral("3"); }))
        return fail("the route was not switched");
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
    if (!testing::waitFor(
            [&] { return (chooser = driver.program->window().findChild<QFileDialog*>()) != nullptr; }))
        return fail("no file chooser");
    chooser->selectFile(QStringLiteral(TESSAROUTE_EDID_DATA_DIR "/Goldstar-GSM0001-0381DC198A8B.bin"));
    static_cast<QDialog*>(chooser)->accept();
    auto* contents =
        driver.findControl<QLabel>(driver.page(PageId::Edid), QStringLiteral("EDID file contents"));
    if (!contents || !testing::waitFor([&] { return contents->text().contains(QStringLiteral("GSM0001")); }))
        return fail("the EDID file was not opened");
    testing::runEventLoop(kSettleMs / 4);
    if (!save(driver, folder, "edid")) return fail("cannot write the EDID picture");
    return 0;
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
