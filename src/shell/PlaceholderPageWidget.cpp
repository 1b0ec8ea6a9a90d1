/*
 * Builds a page widget of fixed size that shows nothing but the page's title, centred on the
 * window colour. The factory at the end makes one such widget per call, for a page built
 * elsewhere.
 */
#include "shell/PlaceholderPageWidget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "skin/Colours.h"

namespace tessaroute {

namespace {

constexpr int kPixelsPerUnit = 2;

}  // namespace

PlaceholderPageWidget::PlaceholderPageWidget(PageId id, Page& page, QWidget* parent)
    : PageWidget(parent), page_(page) {
    setFixedSize(pageSize(id));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, skin::Colours::background());
    // Inherited by the child label below, which sets no colour of its own.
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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

PlaceholderPageWidget::~PlaceholderPageWidget() = default;

QString PlaceholderPageWidget::title(PageId id) {
    switch (id) {
        case PageId::General:
            return QStringLiteral("General");
        case PageId::Edid:
            return QStringLiteral("EDID");
        case PageId::Matrix:
            return QStringLiteral("Matrix");
        case PageId::Firmware:
            return QStringLiteral("FW Upgrade");
    }
    // An id that matches no case gets an empty title.
    return {};
}

// Sizes come out in pixels at two per unit: 576 x 472 for Matrix, 656 x 482 for the others.
QSize PlaceholderPageWidget::pageSize(PageId id) {
    // The "Matrix" page is 288 x 236 units; the others fill the page area of 328 x 241.
    if (id == PageId::Matrix) return {288 * kPixelsPerUnit, 236 * kPixelsPerUnit};
    return {328 * kPixelsPerUnit, 241 * kPixelsPerUnit};
}

PageWidgetFactory placeholderPageFactory() {
    // Captures nothing, so the returned factory depends on no object's lifetime.
    return [](PageId id, Page& page, QWidget* parent) -> std::unique_ptr<PageWidget> {
        return std::make_unique<PlaceholderPageWidget>(id, page, parent);
    };
}

}  // namespace tessaroute
