/*
 * Lets the check box paint itself first, then lays one of three pictures over the rectangle that
 * the style gives for the indicator, so the mark follows the style's layout.
 */
#include "skin/MarkBox.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "skin/Icons.h"

namespace tessaroute::skin {

MarkBox::MarkBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void MarkBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect mark = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const Qt::CheckState state = checkState();
    const QString& picture = state == Qt::Checked            ? icons::kTick
                             : state == Qt::PartiallyChecked ? icons::kDash
                                                             : icons::kBox;
    // Made only after the base class has painted: two painters may not be active on one widget at
    // once.
    QPainter painter(this);
    // As a style sheet draws its image: the normal picture, enabled or not.
    skin::icon(picture).paint(&painter, mark);
}

}  // namespace tessaroute::skin
