#include "shell/MatrixControlApp.h"
#include "shell/ProgramPages.h"

int main(int argc, char** argv) {
    return tessaroute::MatrixControlApp::run(argc, argv, tessaroute::programPageFactory());
}
