#include "shell/MatrixControlApp.h"
#include "shell/PlaceholderPageWidget.h"

int main(int argc, char** argv) {
    return tessaroute::MatrixControlApp::run(argc, argv, tessaroute::defaultPageFactory());
}
