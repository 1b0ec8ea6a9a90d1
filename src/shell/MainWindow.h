#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>

#include "page/AppContext.h"
#include "page/PageSet.h"
#include "page/PageWidget.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageHost.h"
#include "skin/DialogUnits.h"
#include "skin/WindowDrag.h"

class QLabel;

namespace tessaroute {

namespace skin {
class IconButton;
class SkinMenu;
class WindowFrame;
}  // namespace skin

class MessageBoxWindow;
class PageLabel;
class PopupWindow;

// The borderless, skinned main window: caption strip with icon, title, the four page labels,
// minimize and close; the page area below. Its decisions live in MainWindowLogic.
class MainWindow : public QWidget, public PageHost {
    Q_OBJECT
  public:
    static constexpr int kDesignWidth = skin::du(580);
    static constexpr int kHeight = skin::du(275);
    static constexpr QPoint kPageOrigin = skin::duPoint(1, 31);

    // The pages come from `pages`; `widgets` makes the widget of each the first time it is shown
    // (every page has one).
    MainWindow(AppContext& context, MainWindowLogic& logic, PageSet& pages, PageWidgetFactory widgets,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    void showOnly(PageId id) override;

    PageWidget* pageWidget(PageId id) const;
    PageLabel* pageLabel(PageId id) const;
    skin::IconButton* closeButton() const { return close_; }
    skin::IconButton* minimizeButton() const { return minimize_; }
    skin::IconButton* captionIcon() const { return icon_; }
    QLabel* captionText() const { return caption_; }
    skin::SkinMenu* systemMenu() const { return menu_; }
    PopupWindow* noticeWindow() const { return notice_; }
    PopupWindow* busyWindow() const { return busy_; }
    PopupWindow* configureWindow() const { return configure_; }
    AboutDialog* aboutDialog() const { return about_; }
    // The question asked before closing during a firmware upgrade, while it is open.
    QMessageBox* closeQuestion() const { return closeQuestion_; }

    void showAbout();
    void centreOnScreen();
    // Where the operator left the window, when it is still on a screen; else centred.
    void restorePlace();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildCaption();
    void buildLabels();
    void syncLabels();
    PageWidget& ensureWidget(PageId id);
    bool inPageArea(QPoint pos) const;
    void askBeforeClosing();
    // Keeps the window position, then ends the event loop.
    void settleCloseQuestion();
    void quitProgram();
    void openMenu(QPoint at);

    Settings& settings_;
    MainWindowLogic& logic_;
    PageSet& pageSet_;
    PageWidgetFactory factory_;
    std::array<PageWidget*, kPageCount> pages_{};
    std::array<PageLabel*, kPageCount> labels_{};
    skin::IconButton* icon_ = nullptr;
    QLabel* caption_ = nullptr;
    skin::IconButton* minimize_ = nullptr;
    skin::IconButton* close_ = nullptr;
    skin::SkinMenu* menu_ = nullptr;
    skin::WindowFrame* frame_ = nullptr;
    PopupWindow* notice_ = nullptr;
    PopupWindow* busy_ = nullptr;
    PopupWindow* configure_ = nullptr;
    MessageBoxWindow* messageBox_ = nullptr;
    QPointer<AboutDialog> about_;
    QPointer<QMessageBox> closeQuestion_;
    bool quitting_ = false;
    skin::WindowDrag drag_{*this};
    bool windowIconAsked_ = false;
};

}  // namespace tessaroute
