/*
 * Hands the command line to the application and returns its exit code.
 */
#include "shell/MatrixControlApp.h"

int main(int argc, char** argv) {
    return tessaroute::MatrixControlApp::run(argc, argv);
}
