#include "shell/ProgramPages.h"

#include "general/GeneralPageWidget.h"
#include "matrix/MatrixPageWidget.h"

namespace tessaroute {

PageWidgetFactory programPageFactory() {
    return [](PageId id, AppContext& context, QWidget* parent) -> std::unique_ptr<PageWidget> {
        switch (id) {
            case PageId::General:
                return makeGeneralPageWidget(context, parent);
            case PageId::Matrix:
                return makeMatrixPageWidget(context, parent);
            case PageId::Edid:
            case PageId::Firmware:
                return nullptr;
        }
        return nullptr;
    };
}

}  // namespace tessaroute
