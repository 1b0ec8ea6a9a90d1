#include "skin/Icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

static void initSkinResources() {
    Q_INIT_RESOURCE(icons);
}

namespace tessaroute::skin {

namespace {

// Draws an SVG picture as the SVG icon engine would, but takes the pixel sizes that the build
// rendered as PNGs (`name-<pixels>.png` beside `name.svg`) from those: the SVG module is loaded
// only for a size no PNG was made for (another scale).
class PrerenderedIconEngine final : public QIconEngine {
  public:
    explicit PrerenderedIconEngine(QString svg) : svg_(std::move(svg)) {}

    QIconEngine* clone() const override { return new PrerenderedIconEngine(svg_); }
    QString key() const override { return QStringLiteral("tessaroute-prerendered"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        QSize pixels = rect.size();
        if (painter->device()) pixels *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

    // The pictures are square: the SVG engine fits them into the size asked.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return side > 0 ? QSize(side, side) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QString png = pngFor(size);
        if (png.isEmpty() || !QFile::exists(png)) {
            if (svgIcon_.isNull()) svgIcon_ = QIcon(svg_);
            return svgIcon_.pixmap(size, 1.0, mode, state);
        }
        const QString cacheKey = QStringLiteral("tessaroute-icon:%1:%2").arg(png).arg(int(mode));
        QPixmap picture;
        if (QPixmapCache::find(cacheKey, &picture)) return picture;
        // Named, so that the reader asks no image format plugin (one of them loads the SVG module).
        QImageReader reader(png, "png");
        reader.setAutoDetectImageFormat(false);
        picture = QPixmap::fromImage(reader.read());
        // As the SVG engine does for a mode it has no file of its own.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, picture, &option);
            if (!generated.isNull()) picture = generated;
        }
        QPixmapCache::insert(cacheKey, picture);
        return picture;
    }

  private:
    QString pngFor(QSize size) const {
        if (size.width() != size.height() || !svg_.endsWith(QLatin1String(".svg"))) return {};
        return svg_.chopped(4) + QStringLiteral("-%1.png").arg(size.width());
    }

    QString svg_;
    QIcon svgIcon_;  // made at the first size without a PNG
};

}  // namespace

void initResources() {
    initSkinResources();
}

QIcon icon(const QString& svg) {
    return QIcon(new PrerenderedIconEngine(svg));
}

}  // namespace tessaroute::skin
