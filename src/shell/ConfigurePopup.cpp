/*
 * Runs the popup on three timers: one moves the dots, one limits the wait, and one closes the
 * popup after the result. Each change of text or visibility is stored first and then announced
 * through changed(), so an observer reads the new state.
 */
#include "shell/ConfigurePopup.h"

#include <array>

namespace tessaroute {

namespace {

// What each dot state shows, and the state it leaves behind.
struct DotStep {
    const char* text;
    int next;
};
// Indexed by state minus one. From state 1 the ticks show two dots, three, one, then two again,
// which follows on from the three dots of the opening text.
constexpr std::array<DotStep, 3> kDotSteps{{
    {"Configuring . .  ", 2},
    {"Configuring . . .", 3},
    {"Configuring .    ", 1},
}};

}  // namespace

ConfigurePopup::ConfigurePopup(std::unique_ptr<Timers> timers) : timers_(std::move(timers)) {
    timers_->setHandler([this](int id) { onTimer(id); });
}

void ConfigurePopup::open() {
    if (shown_) return;
    shown_ = true;
    text_ = kOpeningText;
    timers_->start(kDotTimer, kDotPeriodMs);
    timers_->start(kLimitTimer, kLimitMs);
    changed();
}

void ConfigurePopup::setText(const std::string& text) {
    if (!shown_) return;
    timers_->stop(kDotTimer);
    timers_->stop(kLimitTimer);
    show(text);
}

void ConfigurePopup::close() {
    if (!shown_) return;
    shown_ = false;
    timers_->stop(kDotTimer);
    timers_->stop(kLimitTimer);
    timers_->stop(kCloseTimer);
    changed();
}

void ConfigurePopup::onTimer(int id) {
    switch (id) {
        case kDotTimer:
            animate();
            break;
        case kLimitTimer:
            giveUp();
            break;
        case kCloseTimer:
            timers_->stop(kCloseTimer);
            close();
            break;
        default:
            break;
    }
}

void ConfigurePopup::animate() {
    const DotStep& step = kDotSteps[static_cast<std::size_t>(dotState_ - 1)];
    dotState_ = step.next;
    show(step.text);
}

void ConfigurePopup::giveUp() {
    timers_->stop(kDotTimer);
    timers_->stop(kLimitTimer);
    // The success flag is used up here, so a later opening must have it set again to end in
    // success.
    if (configurationSucceeded_) {
        configurationSucceeded_ = false;
        show(kSucceededText);
    } else {
        show(kFailedText);
    }
    timers_->start(kCloseTimer, kCloseDelayMs);
}

void ConfigurePopup::show(const std::string& text) {
    text_ = text;
    changed();
}

}  // namespace tessaroute
