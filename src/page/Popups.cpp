/*
 * Keeps the popups' open state and texts, and calls the observer when what is visible changes.
 */
#include "page/Popups.h"

namespace tessaroute {

void NoticeState::show(const std::string& text) {
    // Stored even while the notice is open, so text() can be newer than visibleText().
    text_ = text;
    if (shown_) return;
    shown_ = true;
    visibleText_ = text;
    changed();
    if (openedListener_) openedListener_(text);
}

void NoticeState::close() {
    if (!shown_) return;
    shown_ = false;
    changed();
    // The list is emptied before it runs, so a continuation that calls whenClosed() waits for the
    // next close.
    auto pending = std::move(continuations_);
    continuations_.clear();
    for (auto& run : pending) run();
}

void NoticeState::whenClosed(std::function<void()> continuation) {
    continuations_.push_back(std::move(continuation));
}

void BusyState::open() {
    if (shown_) return;
    shown_ = true;
    visibleText_ = progressText_;
    changed();
}

void BusyState::refresh() {
    if (!shown_) return;
    visibleText_ = progressText_;
    changed();
}

void BusyState::close() {
    if (!shown_) return;
    shown_ = false;
    changed();
}

int BusyState::nextDot() {
    ++dotCounter_;
    if (dotCounter_ >= 4) dotCounter_ = 1;
    return dotCounter_;
}

std::string progressText(std::string_view word, int dots) {
    std::string text(word);
    // Each pass adds two characters, so the result is the word's length plus 6 whatever the dot
    // count.
    for (int i = 0; i < 3; ++i) text += i < dots ? " ." : "  ";
    return text;
}

void MessageBoxState::show(const std::string& text) {
    // A message that arrives while the box is open is dropped, not queued.
    if (shown_) return;
    shown_ = true;
    text_ = text;
    changed();
}

void MessageBoxState::close() {
    if (!shown_) return;
    shown_ = false;
    text_.clear();
    changed();
}

}  // namespace tessaroute
