#include <gtest/gtest.h>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>

#include "skin/Icons.h"

namespace tessaroute {
namespace {

QImage picture(const QIcon& icon, int side, QIcon::Mode mode) {
    return icon.pixmap(QSize(side, side), 1.0, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Every PNG the build rendered, and a size it rendered none for, shows what the SVG engine shows,
// enabled and disabled: a PNG in place of the SVG never changes a pixel.
TEST(Icons, ThePicturesAreTheSvgsAtEverySize) {
    skin::initResources();
    const QRegularExpression rendered(QStringLiteral("^(.+)-(\\d+)\\.png$"));
    int pngs = 0;
    for (const QString& file : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.png")})) {
        const QRegularExpressionMatch match = rendered.match(file);
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        const QString svg = QStringLiteral(":/icons/%1.svg").arg(match.captured(1));
        ASSERT_TRUE(QFile::exists(svg)) << svg.toStdString();
        ++pngs;
        const QIcon ours = skin::icon(svg);
        const QIcon reference(svg);
        for (const int side : {match.captured(2).toInt(), 37})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                SCOPED_TRACE(QStringLiteral("%1 at %2, mode %3").arg(file).arg(side).arg(mode).toStdString());
                const QImage expected = picture(reference, side, mode);
                ASSERT_EQ(expected.size(), QSize(side, side));
                EXPECT_EQ(picture(ours, side, mode), expected);
            }
    }
    EXPECT_GT(pngs, 0);
}

}  // namespace
}  // namespace tessaroute
