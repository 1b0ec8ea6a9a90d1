#include "shell/PopupWindows.h"

namespace tessaroute {

namespace {

constexpr int kPixelsPerUnit = 2;

constexpr QSize units(int w, int h) {
    return {w * kPixelsPerUnit, h * kPixelsPerUnit};
}
constexpr QRect units(int x, int y, int w, int h) {
    return {x * kPixelsPerUnit, y * kPixelsPerUnit, w * kPixelsPerUnit, h * kPixelsPerUnit};
}

const skin::RoundedPopup::Shape kNoticeShape{units(133, 50), units(1, 17, 130, 15), 5 * kPixelsPerUnit, 200};
const skin::RoundedPopup::Shape kBusyShape{units(66, 16), units(0, 3, 64, 11), 3 * kPixelsPerUnit, 200};
const skin::RoundedPopup::Shape kConfigureShape{units(168, 55), units(1, 23, 166, 9), 5 * kPixelsPerUnit,
                                                210};
constexpr QPoint kBusyOffset{125 * kPixelsPerUnit, 130 * kPixelsPerUnit};

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

PopupWindow::PopupWindow(const Shape& shape, Placement placement, QPoint offset, QWidget* owner)
    : RoundedPopup(shape, owner), owner_(owner), placement_(placement), offset_(offset) {
    setWindowModality(Qt::ApplicationModal);
}

void PopupWindow::present(const QString& text) {
    setText(text);
    place();
    show();
}

void PopupWindow::dismiss() {
    hide();
}

void PopupWindow::follow(bool shown, const QString& text) {
    if (!shown)
        dismiss();
    else if (isVisible())
        setText(text);
    else
        present(text);
}

void PopupWindow::place() {
    if (!owner_) return;
    const QRect frame = owner_->frameGeometry();
    if (placement_ == Placement::CentredOverOwner) {
        move(frame.center() - QPoint(width() / 2, height() / 2));
    } else {
        move(owner_->mapToGlobal(offset_));
    }
}

NoticeWindow::NoticeWindow(NoticeDialog& notice, QWidget* owner)
    : PopupWindow(kNoticeShape, Placement::CentredOverOwner, {}, owner), notice_(notice) {
    setObjectName(QStringLiteral("NoticeWindow"));
    notice_.setObserver([this] { sync(); });
    sync();
}

NoticeWindow::~NoticeWindow() {
    notice_.setObserver(nullptr);
}

void NoticeWindow::sync() {
    if (notice_.shown())
        present(fromUtf8(notice_.visibleText()));
    else
        dismiss();
}

BusyWindow::BusyWindow(BusyPopup& busy, QWidget* owner)
    : PopupWindow(kBusyShape, Placement::AtOffset, kBusyOffset, owner), busy_(busy) {
    setObjectName(QStringLiteral("BusyWindow"));
    busy_.setObserver([this] { sync(); });
    sync();
}

BusyWindow::~BusyWindow() {
    busy_.setObserver(nullptr);
}

void BusyWindow::sync() {
    follow(busy_.shown(), fromUtf8(busy_.visibleText()));
}

ConfigureWindow::ConfigureWindow(ConfigurePopup& configure, QWidget* owner)
    : PopupWindow(kConfigureShape, Placement::CentredOverOwner, {}, owner), configure_(configure) {
    setObjectName(QStringLiteral("ConfigureWindow"));
    configure_.setObserver([this] { sync(); });
    sync();
}

ConfigureWindow::~ConfigureWindow() {
    configure_.setObserver(nullptr);
}

void ConfigureWindow::sync() {
    follow(configure_.shown(), fromUtf8(configure_.text()));
}

}  // namespace tessaroute
