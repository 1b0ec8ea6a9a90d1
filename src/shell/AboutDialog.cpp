/*
 * Builds the whole About box in its constructor: the icon beside two lines of text, and below them
 * a button at the right whose click accepts the dialog. Nothing changes afterwards, and the
 * widgets are children of the dialog, which deletes them.
 */
#include "shell/AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Version.h"
#include "skin/Icons.h"

namespace tessaroute {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), ok_(new QPushButton(QStringLiteral("确定"), this)) {
    setWindowTitle(QStringLiteral("About 8x8 Tessaroute"));
    setWindowIcon(skin::icon(skin::icons::kApp));
    setAccessibleName(windowTitle());

    auto* icon = new QLabel(this);
    // The size is in logical pixels: at a device pixel ratio of 2 the picture is rendered at 64x64
    // and still takes up 32x32.
    icon->setPixmap(skin::icon(skin::icons::kApp).pixmap(QSize(32, 32), devicePixelRatioF()));
    icon->setAccessibleName(QStringLiteral("8x8 Tessaroute"));
    auto* name = new QLabel(QStringLiteral("8x8 Tessaroute Version %1").arg(QLatin1String(kVersion)), this);
    name->setAccessibleName(name->text());
    auto* second = new QLabel(QStringLiteral("Control program for the 8x8 HDMI matrix switcher"), this);
    second->setAccessibleName(second->text());
    ok_->setAccessibleName(ok_->text());
    // Enter takes it, as Escape closes the box.
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(second);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Must come after the layouts are filled, because the size hint is worked out from them.
    setFixedSize(sizeHint());
}

}  // namespace tessaroute
