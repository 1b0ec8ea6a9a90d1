#include "page/Popups.h"

namespace tessaroute {

void NoticeDialog::show(const std::string& text) {
    text_ = text;
    if (shown_) return;
    shown_ = true;
    visibleText_ = text;
    changed();
    if (openedListener_) openedListener_(text);
}

void NoticeDialog::close() {
    if (!shown_) return;
    shown_ = false;
    changed();
    auto pending = std::move(continuations_);
    continuations_.clear();
    for (auto& run : pending) run();
}

void NoticeDialog::whenClosed(std::function<void()> continuation) {
    continuations_.push_back(std::move(continuation));
}

void BusyPopup::open() {
    if (shown_) return;
    shown_ = true;
    visibleText_ = progressText_;
    changed();
}

void BusyPopup::refresh() {
    if (!shown_) return;
    visibleText_ = progressText_;
    changed();
}

void BusyPopup::close() {
    if (!shown_) return;
    shown_ = false;
    changed();
}

int BusyPopup::nextDot() {
    ++dotCounter_;
    if (dotCounter_ >= 4) dotCounter_ = 1;
    return dotCounter_;
}

std::string progressText(std::string_view word, int dots) {
    std::string text(word);
    for (int i = 0; i < 3; ++i) text += i < dots ? " ." : "  ";
    return text;
}

void OkMessageBox::show(const std::string& text) {
    if (shown_) return;
    shown_ = true;
    text_ = text;
    changed();
}

void OkMessageBox::close() {
    if (!shown_) return;
    shown_ = false;
    text_.clear();
    changed();
}

}  // namespace tessaroute
