#include "skin/RoundedPopup.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "skin/Colours.h"

namespace tessaroute::skin {

namespace {
constexpr int kSmallestPixels = 9;
constexpr int kLargestPixels = 15;
}  // namespace

RoundedPopup::RoundedPopup(const Shape& shape, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), shape_(shape), label_(new QLabel(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(shape.size);
    setFocusPolicy(Qt::NoFocus);

    label_->setGeometry(shape.textRect);
    label_->setAlignment(Qt::AlignCenter);
    // Notices may name a file or a matrix's text: shown as written, never read as markup.
    label_->setTextFormat(Qt::PlainText);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Colours::popupText());
    label_->setPalette(palette);
}

void RoundedPopup::setText(const QString& text) {
    // The largest size up to 15 px at which the line fits its text box.
    QFont font = label_->font();
    int pixels = qBound(kSmallestPixels, shape_.textRect.height() - 4, kLargestPixels);
    for (; pixels > kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= shape_.textRect.width() - 4) break;
    }
    font.setPixelSize(pixels);
    label_->setFont(font);
    label_->setText(text);
    label_->setAccessibleName(text);
    setAccessibleName(text);
    setWindowTitle(text);
}

void RoundedPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background = Colours::popupBackground();
    background.setAlpha(shape_.opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(rect(), shape_.radius, shape_.radius);
}

// A click on the popup neither confirms, closes nor drags it.
void RoundedPopup::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void RoundedPopup::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void RoundedPopup::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace tessaroute::skin
