#include "shell/ProgramPageWidgets.h"

#include "edid/EdidPageWidget.h"
#include "general/GeneralPageWidget.h"
#include "matrix/MatrixPageWidget.h"

namespace tessaroute {

namespace {

template <typename Logic, typename Widget>
std::unique_ptr<PageWidget> widgetFor(Page& page, QWidget* parent) {
    auto* logic = dynamic_cast<Logic*>(&page);
    return logic ? std::make_unique<Widget>(*logic, parent) : nullptr;
}

}  // namespace

PageWidgetFactory programPageWidgets() {
    return [](PageId id, Page& page, QWidget* parent) -> std::unique_ptr<PageWidget> {
        switch (id) {
            case PageId::General:
                return widgetFor<GeneralPage, GeneralPageWidget>(page, parent);
            case PageId::Matrix:
                return widgetFor<MatrixPage, MatrixPageWidget>(page, parent);
            case PageId::Edid:
                return widgetFor<EdidPage, EdidPageWidget>(page, parent);
            case PageId::Firmware:
                return nullptr;
        }
        return nullptr;
    };
}

}  // namespace tessaroute
