#pragma once

#include "link/SerialPort.h"
#include "link/Timers.h"
#include "page/Page.h"
#include "page/PageSet.h"

namespace tessaroute {

// A page that holds its place until the real one is plugged in: it takes the link over like every
// page does and has no entry work of its own.
class PlaceholderPage : public PageBase {
  public:
    static constexpr int kNoticeTimer = 55;

    PlaceholderPage(PageId id, PageServices services, SerialPort& serial, Timers& timers,
                    int noticeTimerId = kNoticeTimer);

    void takeOver() override;
    void onSocketEvent(SocketEvent event, int error) override;
    void onSerialByte(std::uint8_t byte, int portNumber) override;
    void onTimer(int id) override;

    int takeOvers() const { return takeOvers_; }

  private:
    int takeOvers_ = 0;
};

// Placeholders for all four pages, each with its page's notice timer.
PageSet::Entries placeholderPages();

}  // namespace tessaroute
