#include "shell/MainWindow.h"

#include <cassert>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "shell/AboutDialog.h"
#include "shell/MessageBoxWindow.h"
#include "shell/PageLabel.h"
#include "shell/PopupWindows.h"
#include "shell/WindowPlace.h"
#include "skin/Colours.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "skin/SkinMenu.h"
#include "skin/WindowFrame.h"

namespace tessaroute {

namespace {

const QString kTitle = QStringLiteral("8x8 Tessaroute");

// Caption strip: the title row, then the four tabs; the pages start right below at y = 62.
constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 30;
constexpr int kMinimizeX = MainWindow::kDesignWidth * 600 / 1160;
constexpr int kWindowWidth = kMinimizeX + 2 * kButtonWidth;
constexpr QRect kCaptionIcon{6, 4, 24, 24};
constexpr QRect kCaptionText{36, 1, 300, 29};
constexpr int kLabelTop = 31;
constexpr int kLabelHeight = 30;
constexpr int kLabelLeft = 2;
constexpr int kLabelWidth = 150;  // four equal tabs from x = 2 to x = 602, under the title row
constexpr int kCornerRadius = 3;

}  // namespace

MainWindow::MainWindow(AppContext& context, MainWindowLogic& logic, PageSet& pages, PageWidgetFactory widgets,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      settings_(context.settings),
      logic_(logic),
      pageSet_(pages),
      factory_(std::move(widgets)) {
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    setFixedSize(kWindowWidth, kHeight);

    buildCaption();
    buildLabels();
    frame_ = new skin::WindowFrame(this);

    notice_ = PopupWindow::notice(context.popups.notice, this);
    busy_ = PopupWindow::busy(context.popups.busy, this);
    configure_ = PopupWindow::configure(logic.configurePopup(), this);
    messageBox_ = new MessageBoxWindow(context.popups.messageBox, this);

    logic_.setObserver([this] {
        syncLabels();
        settleCloseQuestion();
    });
    logic_.attach(pages, *this);
    syncLabels();
    restorePlace();
}

MainWindow::~MainWindow() {
    logic_.setObserver(nullptr);
    logic_.detach();
}

void MainWindow::buildCaption() {
    icon_ = new skin::IconButton(this);
    icon_->setPictures(skin::icons::kApp, skin::icons::kApp);
    icon_->setToolTipAndName(QStringLiteral("Menu"));
    icon_->setGeometry(kCaptionIcon);

    menu_ = new skin::SkinMenu(this);
    menu_->setAccessibleName(QStringLiteral("Menu"));
    QAction* about = menu_->addAction(QStringLiteral("About..."));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    connect(icon_, &QAbstractButton::clicked, this,
            [this] { openMenu(icon_->mapToGlobal(QPoint(0, icon_->height()))); });

    caption_ = new QLabel(kTitle, this);
    caption_->setAccessibleName(kTitle);
    caption_->setGeometry(kCaptionText);
    caption_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, skin::Colours::captionText());
    caption_->setPalette(palette);
    QFont font = caption_->font();
    font.setPixelSize(15);
    caption_->setFont(font);
    // The title row is the window's handle: presses on it fall through to the window.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);

    minimize_ = new skin::IconButton(this);
    minimize_->setPictures(skin::icons::kMinimize, skin::icons::kMinimizeHover);
    minimize_->setToolTipAndName(QStringLiteral("Minimize"));
    minimize_->setGeometry(kMinimizeX - 1, 1, kButtonWidth, kButtonHeight);
    connect(minimize_, &QAbstractButton::clicked, this, &QWidget::showMinimized);

    close_ = new skin::IconButton(this);
    close_->setPictures(skin::icons::kClose, skin::icons::kCloseHover);
    close_->setToolTipAndName(QStringLiteral("Close"));
    close_->setGeometry(kMinimizeX + kButtonWidth - 1, 1, kButtonWidth, kButtonHeight);
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);
}

void MainWindow::buildLabels() {
    for (std::size_t i = 0; i < kPageCount; ++i) {
        const bool separator = i + 1 < kPageCount;
        const PageId page = kPageNames[i].id;
        auto* label = new PageLabel(QString::fromUtf8(kPageNames[i].title), separator, this);
        label->setGeometry(kLabelLeft + static_cast<int>(i) * kLabelWidth, kLabelTop, kLabelWidth,
                           kLabelHeight);
        connect(label, &PageLabel::pressed, this, [this, page] { logic_.onPageLabelClicked(page); });
        labels_[pageIndex(page)] = label;
    }
}

void MainWindow::syncLabels() {
    for (PageId id : kPageIds) labels_[pageIndex(id)]->setSelected(logic_.selected(id));
}

PageWidget& MainWindow::ensureWidget(PageId id) {
    PageWidget*& slot = pages_[pageIndex(id)];
    if (!slot) {
        Page& page = pageSet_.ensure(id);
        std::unique_ptr<PageWidget> widget = factory_(id, page, this);
        assert(widget);
        slot = widget.release();  // owned by this window from here on
        slot->setParent(this);
        slot->move(kPageOrigin);
        slot->hide();
        frame_->raise();
    }
    return *slot;
}

void MainWindow::showOnly(PageId id) {
    for (PageId other : kPageIds) {
        PageWidget* widget = pages_[pageIndex(other)];
        if (widget && other != id) widget->hide();
    }
    ensureWidget(id).show();
}

PageWidget* MainWindow::pageWidget(PageId id) const {
    return pages_[pageIndex(id)];
}

PageLabel* MainWindow::pageLabel(PageId id) const {
    return labels_[pageIndex(id)];
}

void MainWindow::showAbout() {
    if (!about_) {
        about_ = new AboutDialog(this);
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->open();
}

void MainWindow::centreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::restorePlace() {
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        screens.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    const auto kept = settings_.value(stored::kWindowPosition);
    const auto place = kept ? restoredWindowPlace(*kept, width(), kLabelTop, screens) : std::nullopt;
    if (place)
        move(place->x, place->y);
    else
        centreOnScreen();
}

void MainWindow::paintEvent(QPaintEvent*) {
    // The window icon (the picture at four sizes for the desktop) waits until the window is shown.
    if (!windowIconAsked_) {
        windowIconAsked_ = true;
        QTimer::singleShot(0, this, [this] { setWindowIcon(skin::icon(skin::icons::kApp)); });
    }
    QPainter p(this);
    p.fillRect(rect(), skin::Colours::background());
    // A quiet rule under the tabs sets the caption strip off from the page area.
    p.setPen(skin::Colours::separatorInner());
    p.drawLine(1, kLabelTop + kLabelHeight, width() - 2, kLabelTop + kLabelHeight);
}

void MainWindow::resizeEvent(QResizeEvent*) {
    // Headless platforms have no window shapes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool MainWindow::inPageArea(QPoint pos) const {
    for (PageWidget* widget : pages_)
        if (widget && widget->isVisible() && widget->geometry().contains(pos)) return true;
    return false;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (inPageArea(event->position().toPoint()) || !drag_.press(event)) QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.move(event)) QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    drag_.release(event);
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::openMenu(QPoint at) {
    menu_->popup(at);
    // Its entry is lit at once, so Enter takes it whichever way the menu was opened.
    menu_->setActiveAction(menu_->actions().value(0));
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key opens the window's menu under its icon, wherever the keyboard is.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        openMenu(icon_->mapToGlobal(QPoint(0, icon_->height())));
        event->accept();
        return;
    }
    if (inPageArea(event->pos())) {
        QWidget::contextMenuEvent(event);
        return;
    }
    openMenu(event->globalPos());
    event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Quitting closes every window: the answered question must not be asked again.
    if (quitting_ || logic_.closeRequested()) {
        event->accept();
        quitProgram();
        return;
    }
    event->ignore();
    askBeforeClosing();
}

// Window-modal, opened with open(), never exec(): the upgrade goes on while the question waits.
void MainWindow::askBeforeClosing() {
    if (closeQuestion_ || logic_.closeQuestion().empty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, kTitle, QString::fromStdString(logic_.closeQuestion()),
                                QMessageBox::NoButton, this);
    QPushButton* close = box->addButton(QStringLiteral("Close"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setAccessibleName(QStringLiteral("Close during upgrade"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, close] {
        // Answered: the box is on its way out, and a later close may ask afresh.
        closeQuestion_ = nullptr;
        if (logic_.closeAnswered(box->clickedButton() == close)) quitProgram();
    });
    closeQuestion_ = box;
    box->open();
}

// The upgrade the question warned of has ended: nothing is left to ask about.
void MainWindow::settleCloseQuestion() {
    if (!closeQuestion_ || !logic_.closeWarning().empty()) return;
    QMessageBox* box = closeQuestion_;
    closeQuestion_ = nullptr;
    box->reject();
}

void MainWindow::quitProgram() {
    if (quitting_) return;
    quitting_ = true;
    settings_.setValue(stored::kWindowPosition, windowPlaceText({x(), y()}));
    // At once, whatever still runs (the question warned of it): the window goes now, and the
    // event loop ends as soon as it is back.
    close();
    QCoreApplication::quit();
}

}  // namespace tessaroute
