#include "general/GeneralPageWidget.h"
#include "matrix/MatrixPageWidget.h"
#include "shell/MatrixControlApp.h"

namespace {

// The pages that exist so far; the main window shows a placeholder for the others.
std::unique_ptr<tessaroute::PageWidget> makePage(tessaroute::PageId id, tessaroute::AppContext& context,
                                                 QWidget* parent) {
    switch (id) {
        case tessaroute::PageId::General: return tessaroute::makeGeneralPageWidget(context, parent);
        case tessaroute::PageId::Matrix: return tessaroute::makeMatrixPageWidget(context, parent);
        default: return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) { return tessaroute::MatrixControlApp::run(argc, argv, makePage); }
