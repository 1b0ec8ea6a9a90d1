#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "page/NoticeTexts.h"

namespace tessaroute {

// Popup state lives here; the Qt windows observe it and open, retext or close themselves.
class PopupState {
  public:
    using Observer = std::function<void()>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

  protected:
    void changed() {
        if (observer_) observer_();
    }

  private:
    Observer observer_;
};

// The program-wide one-line notice. Whoever shows it starts its own close timer.
class NoticeState : public PopupState {
  public:
    static constexpr const char* kPleaseWait = notice::kPleaseWait;

    // Stores the text program-wide and opens the notice unless it is open; an open notice keeps
    // showing the text it opened with.
    void show(const std::string& text);
    void setText(const std::string& text) { text_ = text; }
    void close();

    bool shown() const { return shown_; }
    const std::string& text() const { return text_; }
    const std::string& visibleText() const { return visibleText_; }
    bool showingPleaseWait() const { return shown_ && text_ == kPleaseWait; }

    // Runs `continuation` once, the next time the notice closes (flows that go on "after the
    // notice has closed" without a nested event loop).
    void whenClosed(std::function<void()> continuation);
    // Hears the text of every notice that opens (the event lines of the traffic console).
    void setOpenedListener(std::function<void(const std::string& text)> listener) {
        openedListener_ = std::move(listener);
    }

  private:
    std::function<void(const std::string&)> openedListener_;
    std::string text_;
    std::string visibleText_;
    bool shown_ = false;
    std::vector<std::function<void()>> continuations_;
};

// The program-wide progress popup with its shared dot counter.
class BusyState : public PopupState {
  public:
    void setProgressText(const std::string& text) { progressText_ = text; }
    void open();
    // Shows the current progress text in the open popup; nothing while closed.
    void refresh();
    void close();
    // Advances the program-wide animation counter: 1, 2, 3, 1, ... never reset between uses.
    int nextDot();

    bool shown() const { return shown_; }
    const std::string& progressText() const { return progressText_; }
    const std::string& visibleText() const { return visibleText_; }
    std::uint8_t dotCounter() const { return dotCounter_; }

  private:
    std::string progressText_;
    std::string visibleText_;
    bool shown_ = false;
    std::uint8_t dotCounter_ = 0;
};

// The standard message box with its one OK button, for the few messages that are not notices.
// It stays open until the operator presses OK; the window then closes it here.
class MessageBoxState : public PopupState {
  public:
    // Opens the box with `text` unless one is open already.
    void show(const std::string& text);
    void close();

    bool shown() const { return shown_; }
    // The text of the open box; empty while closed.
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool shown_ = false;
};

// A progress text with 1, 2 or 3 dots, each form as long as the others: "Setting .    ",
// "Setting . .  ", "Setting . . .".
std::string progressText(std::string_view word, int dots);

struct Popups {
    NoticeState notice;
    BusyState busy;
    MessageBoxState messageBox;
};

}  // namespace tessaroute
