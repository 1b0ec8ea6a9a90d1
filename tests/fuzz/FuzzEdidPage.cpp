// Bytes in as the matrix's replies to an "EDID" page on fakes, mixed with the operator's clicks,
// choices, files and the passing of time, all chosen by the input. The page must never crash, never
// stay busy or keep the progress popup open without a timer that will end the operation, and be
// idle once a minute has passed without input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzPageRig.h"
#include "edid/EdidPage.h"

using namespace tessaroute;
using namespace tessaroute::testing;

#define CHECK(condition) \
    if (!(condition)) std::abort()

namespace {

Bytes validEdid(std::size_t size) {
    Bytes bytes(size, 0x20);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    bytes[126] = size == 256 ? 1 : 0;
    for (std::size_t at = 0; at < size; at += 128) {
        unsigned sum = 0;
        for (std::size_t i = at; i < at + 127; ++i) sum += bytes[i];
        bytes[at + 127] = static_cast<std::uint8_t>(0x100 - sum % 256);
    }
    return bytes;
}

struct Rig : FuzzPageRig<EdidPage> {
    explicit Rig(bool overTcp) : FuzzPageRig(overTcp, PageId::Edid) {}
    // Busy, or the popup or its animation up, only while a timer will end the operation.
    void checkNotStuck() const {
        if (page->busy() || popups.busy.shown() || timers->isRunning(edid::kProgressTimer))
            CHECK(page->operationTimersRunning());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FuzzInput in(data, size);
    Rig rig(in.next() & 0x01);
    EdidPage& page = *rig.page;
    static constexpr std::uint8_t kGroups[] = {0x01, 0x03, 0x88};
    while (in.more()) {
        switch (in.next() % 14) {
            case 0:
                rig.bytesFromMatrix(in.take(in.next() % 48));
                break;
            case 1: {
                // A well-formed frame of one of the groups the page answers to.
                const std::uint8_t group = kGroups[in.next() % 3];
                const std::uint8_t command = group == 0x88 ? 0x88 : in.next() % 16;
                const ByteView rest = in.take(4);
                std::uint8_t payload[6] = {group, command};
                std::copy(rest.begin(), rest.end(), payload + 2);
                rig.fromMatrix(CommandFrame::build(ByteView(payload)));
                break;
            }
            case 2:
                page.clickSet();
                break;
            case 3:
                page.clickCopy();
                break;
            case 4:
                page.clickDownload();
                break;
            case 5:
                page.clickStatus();
                break;
            case 6: {
                const int which = in.next() % 5;
                const int value = in.next() % 11 - 1;
                void (EdidPage::*select[])(int) = {&EdidPage::selectMode, &EdidPage::selectSetTarget,
                                                   &EdidPage::selectCopySource, &EdidPage::selectCopyTarget,
                                                   &EdidPage::selectDownloadTarget};
                (page.*select[which])(value * (which == 0 ? 2 : 1));
                break;
            }
            case 7:
                rig.clock.advance(in.next() * 40);
                break;
            case 8:
                page.takeOver();
                break;
            case 9:
                page.onPageLabelClicked(PageId::Edid);
                break;
            case 10: {
                const int kind = in.next() % 4;
                rig.files.contents.erase("/a.bin");
                if (kind == 1) rig.files.contents["/a.bin"] = validEdid(128);
                if (kind == 2) rig.files.contents["/a.bin"] = validEdid(256);
                if (kind == 3) {
                    const ByteView bytes = in.take(in.next() % 2 ? 128 : 256);
                    rig.files.contents["/a.bin"] = Bytes(bytes.begin(), bytes.end());
                }
                rig.files.openAnswer = "/a.bin";
                page.clickOpenFile();
                CHECK(page.acceptedPath().empty() || page.acceptedPath() == "/a.bin");
                break;
            }
            case 11:
                if (rig.tcpMode()) rig.tcp.peerCloses();
                break;
            case 12:
                if (rig.tcpMode()) rig.connect();
                break;
            case 13:
                page.windowCreated();
                break;
        }
        rig.checkNotStuck();
        for (int n = 1; n <= 8; ++n) CHECK(!page.inputLabel(n).empty());
    }
    rig.clock.advance(60000);
    CHECK(!page.busy());
    CHECK(!rig.popups.busy.shown());
    CHECK(!page.operationTimersRunning());
    CHECK(!rig.timers->isRunning(edid::kProgressTimer));
    return 0;
}
