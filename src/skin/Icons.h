#pragma once

#include <QIcon>
#include <QString>

namespace tessaroute::skin {

// The program's pictures, drawn by us as SVG resources.
namespace icons {
inline const QString kApp = QStringLiteral(":/icons/app.svg");
inline const QString kClose = QStringLiteral(":/icons/close.svg");
inline const QString kCloseHover = QStringLiteral(":/icons/close-hover.svg");
inline const QString kMinimize = QStringLiteral(":/icons/minimize.svg");
inline const QString kMinimizeHover = QStringLiteral(":/icons/minimize-hover.svg");
inline const QString kLinkClosed = QStringLiteral(":/icons/disc-red.svg");
inline const QString kLinkOpen = QStringLiteral(":/icons/disc-green.svg");
inline const QString kStepDown = QStringLiteral(":/icons/step-left.svg");
inline const QString kStepUp = QStringLiteral(":/icons/step-right.svg");
inline const QString kFolder = QStringLiteral(":/icons/folder.svg");
inline const QString kFolderArrow = QStringLiteral(":/icons/folder-arrow.svg");
inline const QString kBox = QStringLiteral(":/icons/box.svg");
inline const QString kTick = QStringLiteral(":/icons/tick.svg");
inline const QString kDash = QStringLiteral(":/icons/dash.svg");
}  // namespace icons

// The picture `svg` (one of the above) as the SVG icon engine draws it, from PNGs rendered when the
// program was built for the sizes it shows at scales 1 and 2, and from the SVG at any other size.
QIcon icon(const QString& svg);

// Makes sure the resources are registered when the skin lives in a static library.
void initResources();

}  // namespace tessaroute::skin
