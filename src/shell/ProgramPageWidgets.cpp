/*
 * Makes the widget for a page by walking the program's page list and building the widget type of
 * the entry with the same id.
 */
#include "shell/ProgramPageWidgets.h"

#include "edid/EdidPageWidget.h"
#include "firmware/FirmwarePageWidget.h"
#include "general/GeneralPageWidget.h"
#include "matrix/MatrixPageWidget.h"
#include "shell/ProgramPages.h"

namespace tessaroute {

PageWidgetFactory programPageWidgets() {
    return [](PageId id, Page& page, QWidget* parent) {
        std::unique_ptr<PageWidget> widget;
        visitProgramPages([&]<typename Entry>(const Entry& entry) {
            if (entry.id != id) return;
            // The cast checks the page's real type first, so a mismatch leaves the widget null.
            if (auto* logic = dynamic_cast<typename Entry::LogicType*>(&page))
                widget = std::make_unique<typename Entry::WidgetType>(*logic, parent);
        });
        return widget;
    };
}

}  // namespace tessaroute
