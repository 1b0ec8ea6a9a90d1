#include "skin/PlainText.h"

#include <QTextDocument>

namespace tessaroute::skin {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // As markup that says only the text: escaped, its line breaks and spaces kept.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace tessaroute::skin
