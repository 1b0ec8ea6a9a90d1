/*
 * Takes the link over when asked and otherwise only keeps it moving: socket replies are read and
 * dropped, serial bytes are handed to the link. A failed take-over ends in a notice, which onTimer
 * closes.
 */
#include "shell/PlaceholderPage.h"

namespace tessaroute {

PlaceholderPage::PlaceholderPage(PageServices services, std::unique_ptr<SerialPort> serial,
                                 std::unique_ptr<Timers> timers, int noticeTimerId)
    : detail::OwnedPageParts{std::move(serial), std::move(timers)},
      PageBase(services, *ownedSerial, *ownedTimers, noticeTimerId) {}

void PlaceholderPage::takeOver() {
    ++takeOvers_;
    if (state().tcp()) {
        if (!state().socketConnected) showNotice(kConnectFailed);
        return;
    }
    // With the port closed the bind is not tried; either failure gives the same notice.
    if (!state().comOpen || !link().bindSerial()) showNotice(kOpenComFailed);
}

void PlaceholderPage::onSocketEvent(SocketEvent event, int error) {
    // Nothing here reads replies; drain them so they do not pile up.
    if (link().handleSocketEvent(event, error)) link().tcp().read();
}

void PlaceholderPage::onSerialByte(std::uint8_t byte, int portNumber) {
    link().gatherSerialByte(byte, portNumber);
}

void PlaceholderPage::onTimer(int id) {
    if (id == noticeTimerId()) closeNotice();
}

}  // namespace tessaroute
