#pragma once

#include <memory>
#include <string>

#include "link/Timers.h"
#include "page/Popups.h"

namespace tessaroute {

// The progress and result line of a network configuration, with its own dot animation and its own
// 10-second limit. The main window owns the one instance; a Qt window observes it.
class ConfigurePopup : public PopupState {
  public:
    static constexpr int kDotTimer = 1;
    static constexpr int kLimitTimer = 3;
    static constexpr int kCloseTimer = 4;
    static constexpr int kDotPeriodMs = 500;
    static constexpr int kLimitMs = 10000;
    static constexpr int kCloseDelayMs = 2000;

    static constexpr const char* kOpeningText = "Configuring . . .";
    static constexpr const char* kFailedText = "configure failed!";
    static constexpr const char* kSucceededText = "Matrix configuration completed successfully!";

    explicit ConfigurePopup(std::unique_ptr<Timers> timers);

    // Opens with the opening text and starts the animation and the limit; ignored while open.
    void open();
    // Stops the animation and the limit, then shows `text`; nothing while closed.
    void setText(const std::string& text);
    // Nothing while closed. The popup's timers end with its window.
    void close();

    bool shown() const { return shown_; }
    const std::string& text() const { return text_; }
    bool configurationSucceeded() const { return configurationSucceeded_; }
    void setConfigurationSucceeded(bool succeeded) { configurationSucceeded_ = succeeded; }
    Timers& timers() { return *timers_; }

  private:
    void onTimer(int id);
    void animate();
    void giveUp();
    void show(const std::string& text);

    std::unique_ptr<Timers> timers_;
    std::string text_;
    bool shown_ = false;
    int dotState_ = 1;  // carries over from one opening to the next
    bool configurationSucceeded_ = false;
};

}  // namespace tessaroute
