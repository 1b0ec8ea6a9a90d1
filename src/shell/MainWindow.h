#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>

#include "shell/AboutDialog.h"
#include "shell/AppContext.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageHost.h"
#include "shell/PageWidget.h"
#include "skin/WindowDrag.h"

class QLabel;

namespace tessaroute {

namespace skin {
class IconButton;
class SkinMenu;
class WindowFrame;
}  // namespace skin

class BusyWindow;
class ConfigureWindow;
class NoticeWindow;
class PageLabel;

// The borderless, skinned main window: caption strip with icon, title, the four page labels,
// minimize and close; the page area below. Its decisions live in MainWindowLogic.
class MainWindow : public QWidget, public PageHost {
    Q_OBJECT
  public:
    static constexpr int kPixelsPerUnit = 2;
    static constexpr int kDesignWidth = 580 * kPixelsPerUnit;
    static constexpr int kHeight = 275 * kPixelsPerUnit;
    static constexpr QPoint kPageOrigin{1 * kPixelsPerUnit, 31 * kPixelsPerUnit};

    MainWindow(AppContext& context, MainWindowLogic& logic, PageWidgetFactory factory,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    Page& ensurePage(PageId id) override;
    Page* createdPage(PageId id) override;
    void showOnly(PageId id) override;

    PageWidget* pageWidget(PageId id) const;
    PageLabel* pageLabel(PageId id) const;
    skin::IconButton* closeButton() const { return close_; }
    skin::IconButton* minimizeButton() const { return minimize_; }
    skin::IconButton* captionIcon() const { return icon_; }
    QLabel* captionText() const { return caption_; }
    skin::SkinMenu* systemMenu() const { return menu_; }
    NoticeWindow* noticeWindow() const { return notice_; }
    BusyWindow* busyWindow() const { return busy_; }
    ConfigureWindow* configureWindow() const { return configure_; }
    AboutDialog* aboutDialog() const { return about_; }

    void showAbout();
    void centreOnScreen();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    static std::size_t indexOf(PageId id) { return static_cast<std::size_t>(id) - 1; }
    void buildCaption();
    void buildLabels();
    void syncLabels();
    bool inPageArea(QPoint pos) const;

    AppContext& context_;
    MainWindowLogic& logic_;
    PageWidgetFactory factory_;
    std::array<PageWidget*, 4> pages_{};
    std::array<PageLabel*, 4> labels_{};
    skin::IconButton* icon_ = nullptr;
    QLabel* caption_ = nullptr;
    skin::IconButton* minimize_ = nullptr;
    skin::IconButton* close_ = nullptr;
    skin::SkinMenu* menu_ = nullptr;
    skin::WindowFrame* frame_ = nullptr;
    NoticeWindow* notice_ = nullptr;
    BusyWindow* busy_ = nullptr;
    ConfigureWindow* configure_ = nullptr;
    QPointer<AboutDialog> about_;
    skin::WindowDrag drag_{*this};
};

}  // namespace tessaroute
