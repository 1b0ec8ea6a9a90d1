#pragma once

#include <memory>

#include "link/SerialPort.h"
#include "link/Timers.h"
#include "shell/Page.h"

namespace tessaroute {

namespace detail {
// Owns what PageBase only refers to; a base so that it is built before PageBase.
struct OwnedPageParts {
    std::unique_ptr<SerialPort> ownedSerial;
    std::unique_ptr<Timers> ownedTimers;
};
}  // namespace detail

// A page that holds its place until the real one is plugged in: it takes the link over like every
// page does and has no entry work of its own.
class PlaceholderPage : private detail::OwnedPageParts, public PageBase {
  public:
    static constexpr int kNoticeTimer = 55;
    static constexpr const char* kConnectFailed = "Connect to Matrix failed!";
    static constexpr const char* kOpenComFailed = "Open COM failed!";

    PlaceholderPage(PageServices services, std::unique_ptr<SerialPort> serial, std::unique_ptr<Timers> timers,
                    int noticeTimerId = kNoticeTimer);

    void takeOver() override;
    void onSocketEvent(SocketEvent event, int error) override;
    void onSerialByte(std::uint8_t byte, int portNumber) override;
    void onTimer(int id) override;

    int takeOvers() const { return takeOvers_; }

  private:
    int takeOvers_ = 0;
};

}  // namespace tessaroute
