#include "support/PlaceholderPage.h"

namespace tessaroute {

PlaceholderPage::PlaceholderPage(PageId id, PageServices services, SerialPort& serial, Timers& timers,
                                 int noticeTimerId)
    : PageBase(id, services, serial, timers, noticeTimerId) {}

void PlaceholderPage::takeOver() {
    ++takeOvers_;
    linkTakenOver();
}

void PlaceholderPage::onSocketEvent(SocketEvent event, int error) {
    // Nothing here reads replies; drain them so they do not pile up.
    if (link().handleSocketEvent(event, error)) link().tcp().read();
}

void PlaceholderPage::onSerialByte(std::uint8_t byte, int portNumber) {
    link().gatherSerialByte(byte, portNumber);
}

void PlaceholderPage::onTimer(int id) {
    // Other ids are ignored: on Matrix, whose notice timer is 59, a tick of 55 does nothing.
    if (id == noticeTimerId()) closeNotice();
}

PageSet::Entries placeholderPages() {
    PageSet::Entries entries;
    for (PageId id : kPageIds) {
        // The "Matrix" page's notice closes on its timer 59.
        const int noticeTimer = id == PageId::Matrix ? 59 : PlaceholderPage::kNoticeTimer;
        // The id and timer are captured by copy, since the maker can run after the loop's
        // variables are gone.
        entries.push_back({id, [id, noticeTimer](const PageParts& parts) -> std::unique_ptr<Page> {
                               return std::make_unique<PlaceholderPage>(id, parts.services(), parts.serial,
                                                                        parts.timers, noticeTimer);
                           }});
    }
    return entries;
}

}  // namespace tessaroute
