/*
 * Checks the window at a device pixel ratio of 2: that pictures are drawn at the physical
 * resolution and that texts fit the room their controls give them. Picture tests grab a control
 * and compare its pixels or its ratio with what is expected, using an SVG rendered directly as the
 * reference for the caption buttons. Text tests walk the widgets below a root, ask textPlace()
 * where each draws its text, and measure that text with the widget's own font. Pages and dialogs
 * have to be shown before they are measured, because hidden widgets are skipped.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QSvgRenderer>
#include <QTest>

#include "edid/EdidPageWidget.h"
#include "matrix/MatrixPageWidget.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/PageLabel.h"
#include "shell/PopupWindows.h"
#include "shell/ProgramPageWidgets.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "support/Fakes.h"

namespace tessaroute {
namespace {

using namespace testing;

// Has to equal the scale factor the application was started with; SetUp() checks this before it
// builds the window.
constexpr qreal kScale = 2;

// The SVG drawn straight at the physical resolution into `logical` of a picture of `size`, on the
// background that a grab of a control paints first.
QImage sharpReference(const QString& svg, QSize size, QRect logical, const QColor& background) {
    // The image keeps its own ratio of 1, so the painter works in physical pixels and both the
    // size and the target rectangle are multiplied by the scale.
    QImage image(size * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QSvgRenderer(svg).render(&painter, QRectF(logical.topLeft() * kScale, logical.size() * kScale));
    return image;
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    // Both pictures are brought to one format so that the channels compare like for like. The
    // loops run over the first picture's size, so the caller has to pass two of equal size;
    // identical pictures give 0.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Where a control draws its text, and the text; empty when it shows none.
struct TextPlace {
    QString text;
    QRect room;
    // Alignment and text flags joined, in the form that QFontMetrics::boundingRect() takes.
    int flags = Qt::AlignCenter;
};

TextPlace textPlace(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label with a picture shows no text to measure, so it counts as empty.
        if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
        // Without the wrap flag a wrapped label would be measured as one long line and reported as
        // too wide.
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        return {label->text(), label->contentsRect(), int(label->alignment()) | wrap};
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty()) return {};
        return {box->title(), box->rect(), Qt::AlignLeft | Qt::AlignTop};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style takes the indicator's room away from check boxes and radio buttons, so each
        // kind needs its own sub-element; other buttons use the push button's.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
        if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
        // This button is measured against its whole rectangle, and the style's contents rectangle
        // is not asked for.
        if (qobject_cast<skin::GradientButton*>(button)) return {button->text(), button->rect()};
        return {button->text(), button->style()->subElementRect(contents, &option, button)};
    }
    // Other widgets give an empty text, which expectTextFits() passes over.
    return {};
}

// The program's window, with its real pages, on a screen of scale 2: this binary's main sets
// QT_SCALE_FACTOR=2 before the application starts, as a 2x monitor would.
struct HighDpiTest : ::testing::Test, AppRig {
    static void SetUpTestSuite() { skin::initResources(); }

    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        // A fatal failure here leaves the window unbuilt, and GoogleTest then skips the test body.
        ASSERT_EQ(qApp->devicePixelRatio(), kScale);
        window = std::make_unique<MainWindow>(ctx, logic, pages, programPageWidgets());
        window->show();
    }

    // Gives the first match below root, root itself excluded. A missing control records a failure
    // and returns null, so the caller has to check before using it.
    template <typename T>
    T* named(QWidget* root, const QString& name) {
        for (T* w : root->findChildren<T*>())
            if (w->accessibleName() == name) return w;
        ADD_FAILURE() << "no control named " << name.toStdString();
        return nullptr;
    }

    static void expectTextFits(QWidget* root) {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        // findChildren() leaves out the root, which may show text of its own.
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            // Visibility is taken relative to the root, so widgets on a page that is not in front
            // are left out.
            if (!w->isVisibleTo(root)) continue;
            const TextPlace place = textPlace(w);
            if (place.text.isEmpty()) continue;
            SCOPED_TRACE(place.text.toStdString());
            // The result may be larger than the room it was given, which is what reveals clipping:
            // a text 93 wide in a room of 80 gives 93 and fails.
            const QRect needed = w->fontMetrics().boundingRect(place.room, place.flags, place.text);
            EXPECT_LE(needed.width(), place.room.width());
            EXPECT_LE(needed.height(), place.room.height());
        }
    }
};

TEST_F(HighDpiTest, TheWindowIsDrawnAtTwiceItsSize) {
    const QPixmap picture = window->grab();
    EXPECT_EQ(picture.devicePixelRatio(), kScale);
    // A pixmap's size counts physical pixels, so a window of 600 by 500 would give 1200 by 1000.
    EXPECT_EQ(picture.size(), window->size() * kScale);
}

TEST_F(HighDpiTest, PictureButtonsDrawTheirSvgAtTheDevicePixelRatio) {
    struct Case {
        skin::IconButton* button;
        QString svg;
    };
    const Case cases[] = {{window->captionIcon(), skin::icons::kApp},
                          {window->minimizeButton(), skin::icons::kMinimize},
                          {window->closeButton(), skin::icons::kClose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg.toStdString());
        const QPixmap picture = c.button->grab();
        // Fatal, because at another ratio the grab and the reference would differ in size and
        // could not be compared pixel by pixel.
        ASSERT_EQ(picture.devicePixelRatio(), kScale);
        // The picture fills the button's square less 2 px on each side.
        const QSize size = c.button->size();
        // For a button of 30 by 20 the side is 16 and the square starts at (7, 2); the reference
        // then draws 32 by 32 pixels from (14, 4).
        const int side = std::min(size.width(), size.height()) - 4;
        const QRect square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
        // A picture scaled up from a bitmap of the logical size misses by far more at every edge.
        EXPECT_LE(
            largestDifference(picture.toImage(), sharpReference(c.svg, size, square,
                                                                c.button->palette().color(QPalette::Window))),
            8);
    }
}

TEST_F(HighDpiTest, PicturesInLabelsHaveTheDevicePixelRatio) {
    // The about box has to be opened first, since the third case looks for its label inside it.
    window->showAbout();
    struct Case {
        QLabel* label;
        QSize size;
    };
    // An empty size is invalid in Qt, and such a case expects the picture to fill its label; the
    // about box's picture has a fixed size of 32 by 32, which is 64 by 64 physical pixels.
    const Case cases[] = {
        {named<QLabel>(window.get(), "COM link state"), {}},
        {named<QLabel>(window.get(), "TCP link state"), {}},
        {named<QLabel>(window->aboutDialog(), "8x8 Tessaroute"), {32, 32}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.label, nullptr);
        SCOPED_TRACE(c.label->accessibleName().toStdString());
        const QPixmap picture = c.label->pixmap();
        EXPECT_EQ(picture.devicePixelRatio(), kScale);
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), c.size.isValid() ? c.size : c.label->size());
    }
}

TEST_F(HighDpiTest, NoTextIsClipped) {
    // Names of twelve characters, where the pages list the inputs and outputs.
    MatrixNames names;
    for (int n = 1; n <= 8; ++n) {
        // The arrays count from 0 and the names from 1. "Lectern PC 1" has twelve characters, and
        // the added 0 brings "Projector 10" to twelve as well.
        names.inputs[static_cast<std::size_t>(n - 1)] = "Lectern PC " + std::to_string(n);
        names.outputs[static_cast<std::size_t>(n - 1)] = "Projector " + std::to_string(n) + "0";
    }
    for (PageId page : {PageId::General, PageId::Matrix, PageId::Edid}) {
        SCOPED_TRACE(static_cast<int>(page));
        // The page has to come to the front before it is measured, or its widgets would be skipped
        // as hidden.
        QTest::mousePress(window->pageLabel(page), Qt::LeftButton);
        // The names are set after the page is selected and before the texts are measured; a page
        // widget that is not found is passed over.
        if (auto* matrix = window->findChild<MatrixPageWidget*>()) matrix->setNames(names);
        if (auto* edid = window->findChild<EdidPageWidget*>()) edid->setNames(names);
        expectTextFits(window.get());
    }
    window->showAbout();
    expectTextFits(window->aboutDialog());
    // The notice window is measured once a notice is showing, on the text it displays for this
    // message.
    popups.notice.show("请打开串口");
    expectTextFits(window->noticeWindow());
}

}  // namespace
}  // namespace tessaroute
