// The references of the start-up figures: a bare Qt window of the given size, shown, with the same
// first-paint probe. Usage: bare_window WIDTHxHEIGHT [TEXT]; with TEXT the window shows it in a
// label (the first text a window draws loads the fonts).
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "FirstPaintProbe.h"

using tessaroute::bench::installFirstPaintProbe;
Q_COREAPP_STARTUP_FUNCTION(installFirstPaintProbe)

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList size = QString::fromLocal8Bit(argc > 1 ? argv[1] : "").split(QLatin1Char('x'));
    QWidget window;
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    if (argc > 2) new QLabel(QString::fromLocal8Bit(argv[2]), &window);
    window.show();
    return app.exec();
}
