/*
 * Draws a page as a fixed-size panel with its title centred in bold. The factory makes a new panel
 * per call around the Page it is given; the panel keeps only a reference, so that Page must
 * outlive it.
 */
#include "support/PlaceholderPageWidget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "skin/Colours.h"
#include "skin/DialogUnits.h"

namespace tessaroute {

PlaceholderPageWidget::PlaceholderPageWidget(PageId id, Page& page, QWidget* parent)
    : PageWidget(parent), page_(page) {
    setFixedSize(pageSize(id));
    // A plain child widget does not paint its palette's Window colour unless this is set.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, skin::Colours::background());
    palette.setColor(QPalette::WindowText, skin::Colours::unselectedLabelText());
    setPalette(palette);
    setAccessibleName(title(id));

    auto* label = new QLabel(title(id), this);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(title(id));
    QFont font = label->font();
    font.setPixelSize(28);
    font.setBold(true);
    label->setFont(font);
    // Constructed on this widget, the layout installs itself, and Qt deletes it and the label with
    // their parent.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

PlaceholderPageWidget::~PlaceholderPageWidget() = default;

QString PlaceholderPageWidget::title(PageId id) {
    return QString::fromUtf8(pageTitle(id));
}

// At two pixels per unit, Matrix is 576 x 472 and the others 656 x 482.
QSize PlaceholderPageWidget::pageSize(PageId id) {
    // The "Matrix" page is 288 x 236 units; the others fill the page area of 328 x 241.
    if (id == PageId::Matrix) return skin::duSize(288, 236);
    return skin::duSize(328, 241);
}

PageWidgetFactory placeholderPageFactory() {
    return [](PageId id, Page& page, QWidget* parent) -> std::unique_ptr<PageWidget> {
        return std::make_unique<PlaceholderPageWidget>(id, page, parent);
    };
}

}  // namespace tessaroute
