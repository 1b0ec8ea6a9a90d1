// Bytes in as the matrix's replies to a "FW Upgrade" page on fakes, mixed with the operator's
// clicks, files, page switches, a closing socket and the passing of time, all chosen by the input.
// The page must never crash, never run an upgrade without a timer or a notice that will move it on,
// and be idle once two minutes have passed without input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzPageRig.h"
#include "firmware/FirmwarePage.h"
#include "firmware/FirmwareTimers.h"
#include "link/Protocol.h"
#include "support/FirmwareFiles.h"

using namespace tessaroute;
using namespace tessaroute::testing;

#define CHECK(condition) \
    if (!(condition)) std::abort()

namespace {

struct Rig : FuzzPageRig<FirmwarePage> {
    explicit Rig(bool overTcp) : FuzzPageRig(overTcp, PageId::Firmware) {}
    bool upgradeTimerRunning() const {
        for (int id = firmware::kPreparationDelayTimer; id <= firmware::kFirstBlockTimer + 1; ++id)
            if (timers->isRunning(id)) return true;
        return false;
    }
    // An upgrade runs only while a timer, or a notice that its timer closes, will move it on.
    void checkNotStuck() const {
        if (page->busy())
            CHECK(upgradeTimerRunning() ||
                  (popups.notice.shown() && timers->isRunning(firmware::kNoticeTimer)));
    }
};

// Small parts, so that an upgrade's blocks come and go within the input's reach.
Bytes smallFirmware(int parts, std::uint8_t sizes) {
    Bytes plain;
    for (int part = 1; part <= parts; ++part) {
        const Bytes piece =
            markedPart(part, partData(1 + (sizes * part) % 300, static_cast<std::uint8_t>(part)));
        plain.insert(plain.end(), piece.begin(), piece.end());
    }
    return firmwareFile(plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FuzzInput in(data, size);
    Rig rig(in.next() & 0x01);
    FirmwarePage& page = *rig.page;
    using namespace protocol;
    static constexpr std::uint8_t kGroups[] = {kFirmwareGroup, kStatusGroup, kStandby};
    static constexpr std::uint8_t kStatuses[] = {kPartAccepted, kPartRefused, kPart3Accepted, kStepAnswered};
    while (in.more()) {
        switch (in.next() % 12) {
            case 0:
                rig.bytesFromMatrix(in.take(in.next() % 48));
                break;
            case 1: {
                // A well-formed frame near the replies the upgrader acts on.
                const std::uint8_t group = kGroups[in.next() % 3];
                std::uint8_t payload[10] = {group};
                payload[1] = group == kStandby ? kStandby : static_cast<std::uint8_t>(in.next() % 5);
                payload[2] = kStatuses[in.next() % 4];
                const ByteView rest = in.take(7);
                std::copy(rest.begin(), rest.end(), payload + 3);
                rig.fromMatrix(CommandFrame::build(ByteView(payload)));
                break;
            }
            case 2: {
                const int kind = in.next() % 3;
                rig.files.contents.erase("/fw.bin");
                if (kind == 1) rig.files.contents["/fw.bin"] = smallFirmware(1 + in.next() % 4, in.next());
                if (kind == 2) {
                    const ByteView bytes = in.take(in.next());
                    rig.files.contents["/fw.bin"] = Bytes(bytes.begin(), bytes.end());
                }
                rig.files.openAnswer = "/fw.bin";
                page.openFileClicked();
                break;
            }
            case 3:
                page.upgradeClicked();
                break;
            case 4:
                page.clearClicked();
                break;
            case 5:
                rig.clock.advance(in.next() * 40);
                break;
            case 6:
                page.takeOver();
                break;
            case 7:
                page.onPageLabelClicked(PageId::Firmware);
                break;
            case 8:
                if (rig.tcpMode()) rig.tcp.peerCloses();
                break;
            case 9:
                if (rig.tcpMode()) rig.connect();
                break;
            case 10:
                if (rig.popups.notice.shown()) rig.popups.notice.close();
                break;
            case 11:
                page.setKeyText(in.next() % 2 ? "A5" : "zz");
                break;
        }
        rig.checkNotStuck();
    }
    for (int i = 0; i < 120; ++i) rig.clock.advance(1000);
    CHECK(!page.busy());
    CHECK(!rig.upgradeTimerRunning());
    return 0;
}
