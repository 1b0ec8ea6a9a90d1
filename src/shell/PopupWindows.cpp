/*
 * Shows three popups, each following a state object that it holds by reference. A change in the
 * state reaches sync(), which asks the shown callback and then the text callback, and hides,
 * retexts or opens the window to match. The state must outlive the window, because the callbacks
 * and the destructor still use it.
 */
#include "shell/PopupWindows.h"

#include "skin/DialogUnits.h"

namespace tessaroute {

namespace {

using skin::du;
using skin::duRect;
using skin::duSize;

// Sizes are given in dialog units of two pixels, so duSize(133, 50) is 266 by 100 pixels.
const PopupWindow::Look kNoticeLook{{duSize(133, 50), duRect(1, 17, 130, 15), du(5), 200},
                                    PopupWindow::Placement::CentredOverOwner,
                                    {},
                                    "NoticeWindow"};
const PopupWindow::Look kBusyLook{{duSize(66, 16), duRect(0, 3, 64, 11), du(3), 200},
                                  PopupWindow::Placement::AtOffset,
                                  skin::duPoint(125, 130),
                                  "BusyWindow"};
const PopupWindow::Look kConfigureLook{{duSize(168, 55), duRect(1, 23, 166, 9), du(5), 210},
                                       PopupWindow::Placement::CentredOverOwner,
                                       {},
                                       "ConfigureWindow"};

}  // namespace

PopupWindow::PopupWindow(const Look& look, PopupState& state, std::function<bool()> shown,
                         std::function<std::string()> text, QWidget* owner)
    : RoundedPopup(look.shape, owner),
      owner_(owner),
      placement_(look.placement),
      offset_(look.offset),
      state_(state),
      shown_(std::move(shown)),
      text_(std::move(text)) {
    setObjectName(QString::fromLatin1(look.objectName));
    setWindowModality(Qt::ApplicationModal);
    // Both callbacks are set by now, so a change can be followed at once. The sync() after this
    // picks up a state that was already shown before the window existed.
    state_.setObserver([this] { sync(); });
    sync();
}

PopupWindow::~PopupWindow() {
    // The observer captures this window, so it must not stay behind in the state.
    state_.setObserver(nullptr);
}

PopupWindow* PopupWindow::notice(NoticeState& notice, QWidget* owner) {
    return new PopupWindow(
        kNoticeLook, notice, [&notice] { return notice.shown(); }, [&notice] { return notice.visibleText(); },
        owner);
}

PopupWindow* PopupWindow::busy(BusyState& busy, QWidget* owner) {
    return new PopupWindow(
        kBusyLook, busy, [&busy] { return busy.shown(); }, [&busy] { return busy.visibleText(); }, owner);
}

PopupWindow* PopupWindow::configure(ConfigurePopup& configure, QWidget* owner) {
    return new PopupWindow(
        kConfigureLook, configure, [&configure] { return configure.shown(); },
        [&configure] { return configure.text(); }, owner);
}

void PopupWindow::sync() {
    if (!shown_()) {
        hide();
        return;
    }
    setText(QString::fromStdString(text_()));
    // A popup that is already open gets the new text but keeps its position.
    if (isVisible()) return;
    place();
    show();
}

void PopupWindow::place() {
    if (!owner_) return;
    // For a 266 by 100 popup over a frame centred at 500,400 the corner goes to 367,350.
    if (placement_ == Placement::CentredOverOwner)
        move(owner_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    else
        move(owner_->mapToGlobal(offset_));
}

}  // namespace tessaroute
