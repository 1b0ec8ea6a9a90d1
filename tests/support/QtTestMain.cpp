#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>

namespace {

// Qt's offscreen platform says this whenever a modal window is shown; it is not our fault.
constexpr const char* kPlatformNoise[] = {
    "This plugin does not support raise()",
    "This plugin does not support propagateSizeHints()",
    "This plugin does not support grabbing the keyboard",
    "QStandardPaths: XDG_RUNTIME_DIR not set",
};

// An unexpected warning from Qt (a write on a closed device, a bad connect, ...) fails the test.
void failOnWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const QByteArray text = message.toLocal8Bit();
    for (const char* noise : kPlatformNoise)
        if (text.startsWith(noise)) return;
    ADD_FAILURE() << "Qt warning: " << text.constData();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TESSAROUTE_TEST_SCALE_FACTOR
    // A screen of this scale, as a high-DPI monitor gives it.
    qputenv("QT_SCALE_FACTOR", TESSAROUTE_TEST_SCALE_FACTOR);
#endif
    QApplication app(argc, argv);
    qInstallMessageHandler(failOnWarning);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A thread Qt leaves behind may still warn while the program ends, when no test is there to fail.
    qInstallMessageHandler(nullptr);
    return result;
}
