// The program's own start-up, unchanged, with the first-paint probe on its application object.
#include <QCoreApplication>

#include "FirstPaintProbe.h"
#include "shell/MatrixControlApp.h"

using tessaroute::bench::installFirstPaintProbe;
Q_COREAPP_STARTUP_FUNCTION(installFirstPaintProbe)

int main(int argc, char** argv) {
    return tessaroute::MatrixControlApp::run(argc, argv);
}
