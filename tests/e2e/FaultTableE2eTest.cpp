// One table of faults by exchange, end to end: the page logic on the Qt adapters against the
// in-process simulated matrix, over a pseudo-terminal and loopback TCP, page timers on the virtual
// clock. A slow matrix is a held reply: the test advances the clock while the matrix holds its
// answer, then lets it go.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "e2e/E2eRig.h"
#include "firmware/FirmwarePage.h"
#include "names/NamesBook.h"
#include "names/NamesEditor.h"
#include "names/NamesFile.h"
#include "platform/QtFileStore.h"
#include "support/FirmwareFiles.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::testing {
namespace {

using notice::kStandby;
using notice::kTimeOut;

enum class Exchange { Status, Route, Refresh, Sequence, EdidSet, EdidDownload, FirmwareBlock, RebootWait };
// The last three are the firmware model's: no part written reply, another device type after the
// reboot, and the link closed right after the part written reply (the serial port fails under the
// page's next write).
enum class Fault {
    Vanish,
    Standby,
    Silence,
    DropFirst,
    CorruptFirst,
    SlowUnder,
    SlowOver,
    NeverWritten,
    OtherType,
    CloseAtReboot
};

// Where each exchange meets its fault, and the two waits that guard the faulted frame.
struct ExchangeSpec {
    const char* faultKey;
    CommandFrame faulted;
    int firstMs;
    int finalMs;
};

constexpr std::uint8_t kFaultedBlock = 2;
constexpr firmware::StepGuard kBlockGuard = *firmware::guardOf(firmware::Step::Block);
constexpr firmware::StepGuard kRebootGuard = *firmware::guardOf(firmware::Step::Reboot);

ExchangeSpec specOf(Exchange exchange) {
    switch (exchange) {
        case Exchange::Status:  // the IN5 query, step 12 of the chain
            return {"01:04:05", CommandFrame::build({0x01, 0x04, 0x05}), GeneralPage::kStepMs,
                    GeneralPage::kStepMs};
        case Exchange::Route:  // a click routing input 3 to output 5
            return {"02:03", MatrixPage::routeSet(3, 5), matrix::kClickFirstTimeoutMs,
                    matrix::kFinalTimeoutMs};
        case Exchange::Refresh:  // the take-over refresh asking output 4
            return {"02:01:04", MatrixPage::routeQuery(4), matrix::kRefreshLaterQueryMs,
                    matrix::kFinalTimeoutMs};
        case Exchange::Sequence:  // "Port to Port", its first step
            return {"02:03:01", MatrixPage::routeSet(1, 1), matrix::kSequenceFirstTimeoutMs,
                    matrix::kFinalTimeoutMs};
        case Exchange::EdidSet:  // "DVI 1920X1200 " to IN3, after its preparation
            return {"03:02", CommandFrame::build({0x03, 0x02, 0x0F, 0xF0, 0x03}), edid::kWaitMs,
                    edid::kWaitMs};
        case Exchange::EdidDownload:  // the download to IN4 announced, before its data block
            return {"03:07:04", CommandFrame::build({0x03, 0x07, 0x04, 0xF0}), edid::kWaitMs, edid::kWaitMs};
        case Exchange::FirmwareBlock:  // block 2 of part 2; its faults are the firmware model's
            return {nullptr, firmware::blockHeader(0x02, kFaultedBlock, false), kBlockGuard.firstMs,
                    kBlockGuard.resendMs};
        case Exchange::RebootWait:  // the device query after part 2 was written
            return {"01:01:00", firmware::upgradeFrame(firmware::UpgradeCommand::DeviceQuery),
                    kRebootGuard.firstMs, kRebootGuard.resendMs};
    }
    return {"*", CommandFrame::build({}), 0, 0};
}

constexpr std::array<std::uint8_t, 8> kStartRoutes{3, 1, 4, 1, 5, 2, 6, 8};

struct Row {
    LinkMode link;
    Exchange exchange;
    Fault fault;
    const char* notice;             // the notice the operator sees at the end; nullptr: none
    int sends;                      // how often the matrix received the faulted frame
    const char* pending = nullptr;  // a known fault: the row reports it as skipped until mended
    int repeats = 1;                // how often any other frame of the exchange may go
    const char* line = nullptr;     // the last line of the firmware page's "Messages"
};

using enum Exchange;
using enum Fault;
constexpr LinkMode kSerial = LinkMode::Serial;
constexpr LinkMode kTcp = LinkMode::Tcp;
constexpr const char* kComGone = "The serial port COM3 went away.";
constexpr const char* kTcpGone = "The matrix closed the connection.";
constexpr const char* kDownloaded = EdidPage::kDownloadSucceeded;
constexpr const char* kUpgraded = FirmwareUpgrader::kSuccess;
constexpr const char* kComLost = "The COM link was lost: upgrade stopped\r\n";
constexpr const char* kTcpLost = "The matrix closed the TCP link: upgrade stopped\r\n";
constexpr const char* kStandbyLine = "Matrix is in standby mode: upgrade stopped\r\n";
constexpr const char* kRebootFailed = "Write to Part_2.1.0.0 failed\r\n";
constexpr const char* kBlockFailed = "Upgrading Part_2.1.0.0 failed\r\n";
constexpr const char* kNotWritten = "Time out: Part_2.1.0.0 was not reported written\r\n";
constexpr int kRebootQueries = kRebootGuard.waits;

// A second answer to a chain's step (one to the first send, one to the resend) runs the rest of the
// chain twice, as the design has it; it still ends idle with the right lines and routes.
constexpr int kTwice = 2;

// The sound ending of each case. Over TCP no checksum is tested, so a corrupted answer counts; on
// the serial link a corrupted route confirmation is resent at once, a corrupted status answer
// waits for its first time-out, and a route query's answer is taken as it is.
constexpr Row kRows[] = {
    {kSerial, Status, Vanish, kComGone, 1},
    {kSerial, Status, Standby, kStandby, 1},
    {kSerial, Status, Silence, kTimeOut, 2},
    {kSerial, Status, DropFirst, nullptr, 2},
    {kSerial, Status, CorruptFirst, nullptr, 2},
    {kSerial, Status, SlowUnder, nullptr, 1},
    {kSerial, Status, SlowOver, nullptr, 2, nullptr, kTwice},
    {kSerial, Route, Vanish, kComGone, 1},
    {kSerial, Route, Standby, kStandby, 1},
    {kSerial, Route, Silence, kTimeOut, 2},
    {kSerial, Route, DropFirst, nullptr, 2},
    {kSerial, Route, CorruptFirst, nullptr, 2},
    {kSerial, Route, SlowUnder, nullptr, 1},
    {kSerial, Route, SlowOver, nullptr, 2},
    {kSerial, Refresh, Vanish, kComGone, 1},
    {kSerial, Refresh, Standby, kStandby, 1},
    {kSerial, Refresh, Silence, kTimeOut, 2},
    {kSerial, Refresh, DropFirst, nullptr, 2},
    {kSerial, Refresh, CorruptFirst, nullptr, 1},
    {kSerial, Refresh, SlowUnder, nullptr, 1},
    {kSerial, Refresh, SlowOver, nullptr, 2, nullptr, kTwice},
    {kSerial, Sequence, Vanish, kComGone, 1},
    {kSerial, Sequence, Standby, kStandby, 1},
    {kSerial, Sequence, Silence, kTimeOut, 2},
    {kSerial, Sequence, DropFirst, nullptr, 2},
    {kSerial, Sequence, CorruptFirst, nullptr, 2},
    {kSerial, Sequence, SlowUnder, nullptr, 1},
    {kSerial, Sequence, SlowOver, nullptr, 2, nullptr, kTwice},
    {kTcp, Status, Vanish, kTcpGone, 1},
    {kTcp, Status, Standby, kStandby, 1},
    {kTcp, Status, Silence, kTimeOut, 2},
    {kTcp, Status, DropFirst, nullptr, 2},
    {kTcp, Status, CorruptFirst, nullptr, 1},
    {kTcp, Status, SlowUnder, nullptr, 1},
    {kTcp, Status, SlowOver, nullptr, 2, nullptr, kTwice},
    {kTcp, Route, Vanish, kTcpGone, 1},
    {kTcp, Route, Standby, kStandby, 1},
    {kTcp, Route, Silence, kTimeOut, 2},
    {kTcp, Route, DropFirst, nullptr, 2},
    {kTcp, Route, CorruptFirst, nullptr, 1},
    {kTcp, Route, SlowUnder, nullptr, 1},
    {kTcp, Route, SlowOver, nullptr, 2},
    {kTcp, Refresh, Vanish, kTcpGone, 1},
    {kTcp, Refresh, Standby, kStandby, 1},
    {kTcp, Refresh, Silence, kTimeOut, 2},
    {kTcp, Refresh, DropFirst, nullptr, 2},
    {kTcp, Refresh, CorruptFirst, nullptr, 1},
    {kTcp, Refresh, SlowUnder, nullptr, 1},
    {kTcp, Refresh, SlowOver, nullptr, 2, nullptr, kTwice},
    {kTcp, Sequence, Vanish, kTcpGone, 1},
    {kTcp, Sequence, Standby, kStandby, 1},
    {kTcp, Sequence, Silence, kTimeOut, 2},
    {kTcp, Sequence, DropFirst, nullptr, 2},
    {kTcp, Sequence, CorruptFirst, nullptr, 1},
    {kTcp, Sequence, SlowUnder, nullptr, 1},
    {kTcp, Sequence, SlowOver, nullptr, 2},
    {kSerial, EdidSet, Vanish, kComGone, 1},
    {kSerial, EdidSet, Standby, kStandby, 1},
    {kSerial, EdidSet, Silence, kTimeOut, 2},
    {kSerial, EdidSet, DropFirst, nullptr, 2},
    {kSerial, EdidSet, CorruptFirst, nullptr, 1},
    {kSerial, EdidSet, SlowUnder, nullptr, 1},
    {kSerial, EdidSet, SlowOver, nullptr, 2, nullptr, kTwice},
    {kSerial, EdidDownload, Vanish, kComGone, 1},
    {kSerial, EdidDownload, Standby, kStandby, 1},
    {kSerial, EdidDownload, Silence, kTimeOut, 2},
    {kSerial, EdidDownload, DropFirst, kDownloaded, 2},
    {kSerial, EdidDownload, CorruptFirst, kDownloaded, 1},
    {kSerial, EdidDownload, SlowUnder, kDownloaded, 1},
    {kSerial, EdidDownload, SlowOver, kDownloaded, 2},
    {kTcp, EdidSet, Vanish, kTcpGone, 1},
    {kTcp, EdidSet, Standby, kStandby, 1},
    {kTcp, EdidSet, Silence, kTimeOut, 2},
    {kTcp, EdidSet, DropFirst, nullptr, 2},
    {kTcp, EdidSet, CorruptFirst, nullptr, 1},
    {kTcp, EdidSet, SlowUnder, nullptr, 1},
    {kTcp, EdidSet, SlowOver, nullptr, 2, nullptr, kTwice},
    {kTcp, EdidDownload, Vanish, kTcpGone, 1},
    {kTcp, EdidDownload, Standby, kStandby, 1},
    {kTcp, EdidDownload, Silence, kTimeOut, 2},
    {kTcp, EdidDownload, DropFirst, kDownloaded, 2},
    {kTcp, EdidDownload, CorruptFirst, kDownloaded, 1},
    {kTcp, EdidDownload, SlowUnder, kDownloaded, 1},
    {kTcp, EdidDownload, SlowOver, kDownloaded, 2},
    // A lost acknowledgement is made good by the resend of the block, its data frame included. The
    // firmware page tests no checksum on either link, so a corrupted acknowledgement counts. A
    // failed step ends the upgrade once its "Time out!" has closed.
    {kSerial, FirmwareBlock, Vanish, kComGone, 1, nullptr, 1, kComLost},
    {kSerial, FirmwareBlock, Standby, kStandby, 1, nullptr, 1, kStandbyLine},
    {kSerial, FirmwareBlock, Silence, kTimeOut, 2, nullptr, 2, kBlockFailed},
    {kSerial, FirmwareBlock, DropFirst, nullptr, 2, nullptr, 2, kUpgraded},
    {kSerial, FirmwareBlock, CorruptFirst, nullptr, 1, nullptr, 1, kUpgraded},
    {kSerial, FirmwareBlock, SlowUnder, nullptr, 1, nullptr, 1, kUpgraded},
    {kSerial, FirmwareBlock, SlowOver, nullptr, 2, nullptr, 2, kUpgraded},
    {kTcp, FirmwareBlock, Vanish, kTcpGone, 1, nullptr, 1, kTcpLost},
    {kTcp, FirmwareBlock, Standby, kStandby, 1, nullptr, 1, kStandbyLine},
    {kTcp, FirmwareBlock, Silence, kTimeOut, 2, nullptr, 2, kBlockFailed},
    {kTcp, FirmwareBlock, DropFirst, nullptr, 2, nullptr, 2, kUpgraded},
    {kTcp, FirmwareBlock, CorruptFirst, nullptr, 1, nullptr, 1, kUpgraded},
    {kTcp, FirmwareBlock, SlowUnder, nullptr, 1, nullptr, 1, kUpgraded},
    {kTcp, FirmwareBlock, SlowOver, nullptr, 2, nullptr, 2, kUpgraded},
    {kSerial, RebootWait, Vanish, kComGone, 1, nullptr, 1, kComLost},
    {kSerial, RebootWait, Standby, kStandby, 1, nullptr, 1, kStandbyLine},
    {kSerial, RebootWait, Silence, kTimeOut, kRebootQueries, nullptr, 1, kRebootFailed},
    {kSerial, RebootWait, DropFirst, nullptr, 2, nullptr, 1, kUpgraded},
    {kSerial, RebootWait, CorruptFirst, nullptr, 1, nullptr, 1, kUpgraded},
    {kSerial, RebootWait, SlowUnder, nullptr, 1, nullptr, 1, kUpgraded},
    {kSerial, RebootWait, SlowOver, nullptr, 2, nullptr, 1, kUpgraded},
    // The query missed while the link closed at the reboot goes once the link is back, then one per step.
    {kTcp, RebootWait, Vanish, kTimeOut, kRebootQueries + 1, nullptr, 1, kRebootFailed},
    {kTcp, RebootWait, Standby, kStandby, 1, nullptr, 1, kStandbyLine},
    {kTcp, RebootWait, Silence, kTimeOut, kRebootQueries, nullptr, 1, kRebootFailed},
    {kTcp, RebootWait, DropFirst, nullptr, 2, nullptr, 1, kUpgraded},
    {kTcp, RebootWait, CorruptFirst, nullptr, 1, nullptr, 1, kUpgraded},
    {kTcp, RebootWait, SlowUnder, nullptr, 1, nullptr, 1, kUpgraded},
    {kTcp, RebootWait, SlowOver, nullptr, 2, nullptr, 1, kUpgraded},
    // Every block acknowledged, the part never reported written: the wait for it times out.
    {kSerial, FirmwareBlock, NeverWritten, kTimeOut, 1, nullptr, 1, kNotWritten},
    {kTcp, FirmwareBlock, NeverWritten, kTimeOut, 1, nullptr, 1, kNotWritten},
    // A matrix of device type 2 answers the query after the reboot: it is back.
    {kSerial, RebootWait, OtherType, nullptr, 1, nullptr, 1, kUpgraded},
    {kTcp, RebootWait, OtherType, nullptr, 1, nullptr, 1, kUpgraded},
    // The pseudo-terminal's other end closes right after the part written reply, which is lost
    // with it: the port fails under the page's writes, once; the upgrade ends and nothing crashes.
    {kSerial, RebootWait, CloseAtReboot, kComGone, 0, nullptr, 1, kComLost},
};

const char* nameOf(Exchange e) {
    static constexpr const char* kNames[] = {"Status",  "Route",        "Refresh",       "Sequence",
                                             "EdidSet", "EdidDownload", "FirmwareBlock", "RebootWait"};
    return kNames[static_cast<int>(e)];
}
const char* nameOf(Fault f) {
    static constexpr const char* kNames[] = {"Vanish",       "Standby",      "Silence",  "DropFirst",
                                             "CorruptFirst", "SlowUnder",    "SlowOver", "NeverWritten",
                                             "OtherType",    "CloseAtReboot"};
    return kNames[static_cast<int>(f)];
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << (row.link == kSerial ? "serial " : "tcp ") << nameOf(row.exchange) << " " << nameOf(row.fault);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.link == kSerial ? "Serial" : "Tcp") + nameOf(info.param.exchange) +
           nameOf(info.param.fault);
}

class FaultTableE2e : public ::testing::TestWithParam<Row> {
  protected:
    const Row& row() const { return GetParam(); }
    const ExchangeSpec spec = specOf(GetParam().exchange);

    Page& page() {
        if (row().exchange == Status) return rig.general();
        if (edidRow()) return rig.edid();
        if (firmwareRow()) return firmwarePage();
        return rig.matrix();
    }
    bool edidRow() const { return row().exchange == EdidSet || row().exchange == EdidDownload; }
    bool firmwareRow() const { return row().exchange == FirmwareBlock || row().exchange == RebootWait; }
    FirmwarePage& firmwarePage() { return rig.pages.get<FirmwarePage>(PageId::Firmware); }
    // The take-over's device query is no part of the reboot wait.
    int faultedReceived() const { return rig.simReceivedCount(hexOf(spec.faulted)) - faultedBefore_; }

    // The exchange is over and nothing keeps the operator from going on.
    bool idle() {
        if (rig.popups.busy.shown() || !rig.logic.pageButtonsEnabled() || rig.logic.anyPageBusy())
            return false;
        if (row().exchange == Status) return !rig.general().timers().isRunning(GeneralPage::kDotTimer);
        if (edidRow()) return !rig.edid().busy() && !rig.edid().operationTimersRunning();
        if (firmwareRow())
            return !firmwarePage().busy() && firmwarePage().upgradeEnabled() &&
                   firmwarePage().upgrader().phase() == FirmwareUpgrader::Phase::Idle;
        return !rig.matrix().routeBusy() && rig.matrix().allSequencesIdle();
    }

    // A sound condition of the row: a failure, or for a pending row one more reason it is pending.
    void check(bool ok, const std::string& what) {
        if (ok) return;
        if (row().pending)
            misses_ << "; " << what;
        else
            ADD_FAILURE() << what;
    }

    void setUp() {
        rig.device.state().routes = kStartRoutes;
        if (firmwareRow()) {
            rig.device.firmware().timing() = sim::FirmwareTiming::atOnce();
            rig.device.firmware().timing().lastBlockQuietMs = 20;
        }
        rig.connectOver(row().link);
        if (::testing::Test::HasFatalFailure() || row().exchange == Status || row().exchange == Refresh)
            return;
        if (firmwareRow()) {
            openFirmwarePage();
            return;
        }
        if (!edidRow()) {
            rig.openMatrixPage();
            return;
        }
        rig.openEdidPage();
        if (row().exchange == EdidDownload) {
            rig.files.contents["/edid/valve.BIN"] = edid::readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin");
            rig.files.openAnswer = "/edid/valve.BIN";
            rig.edid().clickOpenFile();
            ASSERT_EQ(rig.edid().acceptedPath(), "/edid/valve.BIN");
        }
    }

    // Four blocks of part 2, so block 2 is neither the first nor the last.
    void openFirmwarePage() {
        rig.logic.onPageLabelClicked(PageId::Firmware);
        if (row().link == kTcp) {
            ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
        }
        rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
        ASSERT_TRUE(waitFor([&] { return !firmwarePage().deviceLine().empty(); }));
        partBytes_ = partData(3 * firmware::kBlockSize + 100);
        const Bytes plain = markedPart(2, partBytes_);
        rig.files.contents["/fw/table.fw"] = firmwareFile(plain);
        rig.files.openAnswer = "/fw/table.fw";
        firmwarePage().openFileClicked();
        ASSERT_EQ(firmwarePage().upgrader().image().length(), plain.size());
        faultedBefore_ = rig.simReceivedCount(hexOf(spec.faulted));
    }

    // The firmware model's fault for each of the table's, by the order of Fault.
    void injectBlockFault() {
        using F = sim::FirmwareFaults;
        static constexpr int F::*kFields[] = {&F::vanishAt,   &F::standbyAt, &F::silentAck, &F::loseAck,
                                              &F::corruptAck, &F::holdAck,   &F::holdAck};
        rig.device.faults().firmware.*kFields[static_cast<int>(row().fault)] = kFaultedBlock;
    }

    void injectFault() {
        switch (row().fault) {
            case NeverWritten:
                rig.device.faults().firmware.neverWritten = true;
                return;
            case OtherType:
                rig.device.state().typeCode = 2;
                return;
            case CloseAtReboot:
                rig.device.faults().firmware.closeAtReboot = true;
                return;
            default:
                break;
        }
        if (row().exchange == FirmwareBlock) return injectBlockFault();
        sim::CommandFaults& f = rig.device.faults(*sim::FaultKey::parse(spec.faultKey));
        switch (row().fault) {
            case Vanish:
                f.close = true;
                break;
            case Standby:
                f.standby = true;
                break;
            case Silence:
                f.silent = true;
                break;
            case DropFirst:
                f.dropFirst = true;
                break;
            case CorruptFirst:
                f.badChecksumFirst = true;
                break;
            case SlowUnder:
            case SlowOver:
                f.hold = true;
                break;
            default:
                break;
        }
    }

    void startExchange() {
        switch (row().exchange) {
            case Status:
                rig.general().statusClicked();
                if (row().link == kSerial) rig.clock.advance(GeneralPage::kSerialQueryMs);
                break;
            case Route:
                rig.matrix().clickInput(5, 3);
                break;
            case Refresh:
                rig.logic.onPageLabelClicked(PageId::Matrix);
                if (row().link == kTcp) {
                    ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
                }
                rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
                break;
            case Sequence:
                rig.matrix().selectOutput(MatrixPage::kPortToPort);
                break;
            case EdidSet:
                rig.edid().selectMode(14);
                rig.edid().selectSetTarget(2);
                rig.edid().clickSet();
                break;
            case EdidDownload:
                rig.edid().selectDownloadTarget(3);
                rig.edid().clickDownload();
                break;
            case FirmwareBlock:
            case RebootWait:
                firmwarePage().upgradeClicked();
                ASSERT_TRUE(firmwarePage().busy());
                break;
        }
    }

    bool linkGone() { return row().link == kSerial ? rig.serialFailures > 0 : !rig.state.socketConnected; }

    // The matrix's answer to the faulted frame as the page receives it.
    std::string reply(bool corrupted) const {
        sim::MatrixDevice model;
        model.state() = rig.device.state();
        Bytes bytes = model.handle(spec.faulted.view()).replies.at(0);
        return hexOf(corrupted ? sim::corruptChecksum(bytes) : bytes);
    }
    int repliesReceived(const std::string& hex) {
        const std::string& trace = page().link().trace().received();
        int n = 0;
        for (auto at = trace.find(hex); at != std::string::npos; at = trace.find(hex, at + 1)) ++n;
        return n;
    }

    // Lets the link carry what is due, then moves the clock on by `stepMs`, until `done`.
    bool stepUntil(const std::function<bool()>& done, int stepMs, int steps) {
        for (int i = 0; i < steps && !done(); ++i) {
            waitFor(done, 2);
            if (!done()) rig.clock.advance(stepMs);
        }
        return done();
    }

    // A slow matrix: the clock runs to just under or just over the first wait while the matrix
    // holds its answers, then they go.
    void releaseAfterFirstWait() {
        rig.waitForSimToCatchUp();
        const bool over = row().fault == SlowOver;
        rig.clock.advance(over ? spec.firstMs : spec.firstMs - 1);
        if (over) {
            ASSERT_TRUE(waitFor([&] { return faultedReceived() == 2; }));
            rig.waitForSimToCatchUp();
        }
        rig.device.clearFaults();
        ASSERT_EQ(rig.sim->heldCount(), row().sends);
        rig.sim->releaseHeld();
    }

    // The upgrade runs on fixed gaps: the clock goes on in small steps to the faulted frame, and
    // in the waits' own steps from there.
    void driveFirmware() {
        auto seen = [&](const std::function<bool()>& done) {
            return [&, done] {
                if (rig.popups.notice.shown()) noticeSeen_ = rig.popups.notice.text();
                return done();
            };
        };
        // A link that goes with the part written reply takes the reboot wait's query with it.
        if (row().sends > 0) {
            ASSERT_TRUE(stepUntil(seen([&] { return faultedReceived() >= 1; }), 10, 2000))
                << firmwarePage().messages();
        }
        if (row().fault == SlowUnder || row().fault == SlowOver) {
            // A block's first wait starts with its data frame, a fixed gap after the header.
            if (row().exchange == FirmwareBlock) {
                ASSERT_TRUE(
                    stepUntil([&] { return firmwarePage().timers().isRunning(firmware::kBlockTimer); }, 1,
                              firmware::kDataDelayMs));
            }
            // The clock below does not wait for the link, which a loaded machine may take long to
            // carry the released answers through: the page shows it has one first, a block
            // acknowledged by the bar, the reboot wait's answer by its message.
            const int progress = firmwarePage().progressPosition();
            const auto answered = [&] {
                if (row().exchange == FirmwareBlock) return firmwarePage().progressPosition() > progress;
                return firmwarePage().messages().find("System reboot ok") != std::string::npos;
            };
            releaseAfterFirstWait();
            if (HasFatalFailure()) return;
            check(waitFor(answered, 15000), "the page did not take the held answer");
        }
        if (HasFatalFailure()) return;
        // The reboot wait runs out after eight queries, 24 s; then the notice closes.
        check(stepUntil(seen([&] { return idle(); }), 100, 600), "still busy: " + firmwarePage().messages());
    }

    // Drives the exchange through its fault to where it ends.
    void drive() {
        if (firmwareRow()) return driveFirmware();
        ASSERT_TRUE(waitFor([&] { return faultedReceived() >= 1; }));
        switch (row().fault) {
            case Vanish:
                ASSERT_TRUE(waitFor([&] { return linkGone(); }));
                check(idle(), "not idle at once when the link went");
                if (!idle()) {
                    rig.clock.advance(spec.firstMs);
                    rig.clock.advance(spec.finalMs);
                }
                break;
            case Standby:
                ASSERT_TRUE(waitFor([&] { return rig.popups.notice.shown(); }));
                break;
            case Silence:
                rig.waitForSimToCatchUp();
                rig.clock.advance(spec.firstMs);
                ASSERT_TRUE(waitFor([&] { return faultedReceived() == 2; }));
                rig.waitForSimToCatchUp();
                rig.clock.advance(spec.finalMs);
                break;
            case DropFirst:
                rig.waitForSimToCatchUp();
                rig.clock.advance(spec.firstMs);
                break;
            case CorruptFirst: {
                const std::string corrupted = reply(true);
                ASSERT_TRUE(waitFor([&] { return repliesReceived(corrupted) == 1; }));
                // A page that resends at once has done so by now; one that ignored it waits.
                if (!idle() && faultedReceived() < row().sends) rig.clock.advance(spec.firstMs);
                break;
            }
            case SlowUnder:
            case SlowOver: {
                releaseAfterFirstWait();
                if (HasFatalFailure()) return;
                const std::string answer = reply(false);
                // Released at once, but a loaded machine (sanitizers, a parallel suite) may take
                // seconds to carry them through the pseudo-terminal. They go in one write: on serial
                // the page's next frame drops input that came before it, so a second answer arriving
                // after the first was acted on would be dropped, soundly, and never traced.
                check(waitFor([&] { return repliesReceived(answer) >= row().sends; }, 15000),
                      "the page did not trace every held answer");
                break;
            }
            default:
                break;
        }
        check(waitFor([&] {
                  // The data block goes 200 ms after the matrix said it is ready.
                  if (edidRow() && rig.edid().timers().isRunning(edid::kDataBlockDelayTimer))
                      rig.clock.advance(edid::kDataBlockDelayMs);
                  return idle();
              }),
              "still busy");
    }

    E2eRig rig;
    int faultedBefore_ = 0;
    Bytes partBytes_;         // the data of the firmware rows' part 2
    std::string noticeSeen_;  // the last notice the firmware rows saw
    std::ostringstream misses_;
};

TEST_P(FaultTableE2e, EndsIdleWithItsNoticeAndNothingLeftRunning) {
    setUp();
    if (HasFatalFailure()) return;
    injectFault();
    const std::size_t before = rig.simReceived().size();
    startExchange();
    if (HasFatalFailure()) return;
    drive();
    if (HasFatalFailure()) return;

    // Settled, and not spinning: the event loop blocks while nothing happens.
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuMs();
    runEventLoop(250);
    const double cpuUsed = cpuMs() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.8 * static_cast<double>(wall.elapsed())) << "the process spins";
    // Frames sent after the link went never arrive.
    if (row().fault != Vanish)
        check(rig.waitForSimFrames(rig.framesSent()), "the matrix did not take every frame the page sent");

    if (firmwareRow() && rig.popups.notice.shown()) noticeSeen_ = rig.popups.notice.text();
    if (firmwareRow()) {
        // A failed step's notice has closed by the time the upgrade has ended.
        check(noticeSeen_ == (row().notice ? row().notice : ""),
              "notice \"" + noticeSeen_ + "\", expected \"" + (row().notice ? row().notice : "") + "\"");
    } else if (row().notice) {
        check(rig.popups.notice.shown() && rig.popups.notice.text() == row().notice,
              std::string("notice \"") + (rig.popups.notice.shown() ? rig.popups.notice.text() : "") +
                  "\", expected \"" + row().notice + "\"");
    } else {
        check(!rig.popups.notice.shown(), "unexpected notice \"" + rig.popups.notice.text() + "\"");
    }
    check(idle(), "not idle at the end");
    check(faultedReceived() == row().sends, "the matrix received the faulted frame " +
                                                std::to_string(faultedReceived()) + " times, expected " +
                                                std::to_string(row().sends));
    // Nothing but the faulted frame went more often than the row allows.
    std::map<std::string, int> sent;
    const auto received = rig.simReceived();
    for (std::size_t i = before; i < received.size(); ++i) ++sent[received[i]];
    for (const auto& [frame, times] : sent)
        check(times <= row().repeats || frame == hexOf(spec.faulted),
              frame + " sent " + std::to_string(times) + " times");
    // Where the exchange ended on an answer or a re-read, the grid shows what the matrix holds (a
    // sequence re-reads the routes after a time-out too).
    const bool answered = row().notice == nullptr || (row().exchange == Sequence && row().notice == kTimeOut);
    if (row().exchange != Status && !edidRow() && !firmwareRow() && answered && row().fault != Standby &&
        row().fault != Vanish)
        check(rig.checkedInputs() == rig.simRoutes(), "the grid does not show the matrix's routes");

    if (row().line)
        check(firmwarePage().messages().ends_with(row().line),
              "\"Messages\" ends \"" + firmwarePage().messages() + "\", expected \"" + row().line + "\"");
    if (firmwareRow()) check(rig.logic.pageButtonsEnabled(), "the page buttons stay disabled");
    if (firmwareRow() && row().line == kUpgraded) {
        const Bytes& held = rig.device.firmware().received(2);
        check(held.size() >= partBytes_.size() &&
                  std::equal(partBytes_.begin(), partBytes_.end(), held.begin()),
              "the matrix holds another part 2 than the file's");
    }

    if (row().exchange == EdidDownload && row().notice == kDownloaded)
        check(rig.device.edid().input(4).source == sim::InputEdid::Source::Downloaded,
              "the matrix does not hold the file");
    if (row().exchange == EdidDownload && row().notice == kTimeOut)
        check(rig.device.edid().input(4).source != sim::InputEdid::Source::Downloaded,
              "the matrix holds the file after \"Time out!\"");

    // Once the notice has closed, only the port probe may run.
    rig.clock.advance(notice::kStandbyNoticeMs);
    EXPECT_FALSE(rig.popups.notice.shown());
    for (PageId id : kPageIds) {
        Page* created = rig.pages.created(id);
        if (!created) continue;
        std::vector<int> running = rig.clock.runningIds(static_cast<PageBase&>(*created).timers());
        std::erase(running, id == PageId::General ? GeneralPage::kPortProbeTimer : -1);
        EXPECT_TRUE(running.empty()) << pageTitle(id) << " has timer " << running.front() << " running";
    }
    EXPECT_TRUE(rig.clock.runningIds(rig.logic.timers()).empty());

    if (row().pending) {
        if (misses_.str().empty())
            FAIL() << "the row passes now: drop its pending mark (" << row().pending << ")";
        GTEST_SKIP() << row().pending << misses_.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTableE2e, ::testing::ValuesIn(kRows), rowName);

// ---- Files ----------------------------------------------------------------------------------

// Each file the program reads, given a path that is no file of its kind, read for real (the file
// seam on a temporary folder) with the matrix connected: refused at once with its reason beside the
// path, nothing sent, nothing of it kept.
enum class FileTarget { Edid, Firmware, SlotImage, Names };
enum class FileKind { Fifo, FifoLink, DevZero, Folder, Sparse, OneTooMany };

struct FileRow {
    FileTarget target;
    FileKind kind;
};

std::size_t limitOf(FileTarget target) {
    switch (target) {
        case FileTarget::Edid:
            return edid::kEdidImageSize;
        case FileTarget::Firmware:
            return firmware::kFileCapacity;
        case FileTarget::SlotImage:
            return FirmwareMerger::kSlotCapacity;
        case FileTarget::Names:
            return kNamesFileCapacity;
    }
    return 0;
}

constexpr std::uint64_t kSparseBytes = 3ULL << 30;

std::string fileRowName(const ::testing::TestParamInfo<FileRow>& info) {
    static constexpr const char* kTargets[] = {"Edid", "Firmware", "SlotImage", "Names"};
    static constexpr const char* kKinds[] = {"Fifo", "FifoLink", "DevZero", "Folder", "Sparse", "OneTooMany"};
    return std::string(kTargets[static_cast<int>(info.param.target)]) +
           kKinds[static_cast<int>(info.param.kind)];
}

class FileFaultTableE2e : public ::testing::TestWithParam<FileRow> {
  protected:
    FileTarget target() const { return GetParam().target; }
    FileKind kind() const { return GetParam().kind; }
    FirmwarePage& firmwarePage() { return rig.pages.get<FirmwarePage>(PageId::Firmware); }

    // The path of the row's kind, named as its target takes it.
    std::string makePath() {
        const char* name = target() == FileTarget::Firmware ? "given.fw" : "given.bin";
        const QString path = dir.filePath(QString::fromLatin1(name));
        const QByteArray native = QFile::encodeName(path);
        switch (kind()) {
            case FileKind::Fifo:
                EXPECT_EQ(::mkfifo(native.constData(), 0600), 0);
                break;
            case FileKind::FifoLink:
                EXPECT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
                EXPECT_TRUE(QFile::link(dir.filePath("pipe"), path));
                break;
            case FileKind::DevZero:
                EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
                break;
            case FileKind::Folder:
                EXPECT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
                break;
            case FileKind::Sparse:
            case FileKind::OneTooMany: {
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                EXPECT_TRUE(file.resize(static_cast<qint64>(size())));
                break;
            }
        }
        return path.toStdString();
    }
    std::uint64_t size() const { return kind() == FileKind::Sparse ? kSparseBytes : limitOf(target()) + 1; }
    bool bySize() const { return kind() == FileKind::Sparse || kind() == FileKind::OneTooMany; }

    // The reason the program gives beside the path.
    std::string reason() const {
        switch (kind()) {
            case FileKind::Fifo:
            case FileKind::FifoLink:
                return "a named pipe, not a regular file";
            case FileKind::DevZero:
                return "a character device, not a regular file";
            case FileKind::Folder:
                return "a folder, not a regular file";
            default:
                break;
        }
        if (target() == FileTarget::Edid) return edid::sizeRefusal(size());
        return std::to_string(size()) + " bytes, more than " + std::to_string(limitOf(target()));
    }

    QTemporaryDir dir;
    E2eRig rig;
    QtFileStore store;
};

TEST_P(FileFaultTableE2e, IsRefusedAtOnceWithItsReasonAndNothingSent) {
    ASSERT_TRUE(dir.isValid());
    rig.connectSerial();
    if (HasFatalFailure()) return;
    rig.files.reader = [this](const std::string& path, std::size_t limit) { return store.read(path, limit); };
    const std::string path = makePath();
    const std::string name = target() == FileTarget::Firmware ? "given.fw" : "given.bin";
    rig.files.openAnswer = path;

    switch (target()) {
        case FileTarget::Edid: {
            rig.openEdidPage();
            if (HasFatalFailure()) return;
            rig.waitForSimToCatchUp();
            const int sent = rig.framesSent();
            rig.edid().clickOpenFile();
            EXPECT_EQ(rig.popups.notice.text(), bySize() ? EdidPage::kWrongFile : EdidPage::kUnreadableFile);
            EXPECT_EQ(rig.edid().fileView().summary, name + " refused: " + reason());
            EXPECT_EQ(rig.edid().fileView().details, "");
            EXPECT_EQ(rig.edid().acceptedPath(), "");
            EXPECT_EQ(rig.framesSent(), sent);
            break;
        }
        case FileTarget::Firmware:
        case FileTarget::SlotImage: {
            rig.logic.onPageLabelClicked(PageId::Firmware);
            rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
            ASSERT_TRUE(waitFor([&] { return !firmwarePage().deviceLine().empty(); }));
            rig.waitForSimToCatchUp();
            const int sent = rig.framesSent();
            if (target() == FileTarget::Firmware) {
                firmwarePage().openFileClicked();
                EXPECT_TRUE(firmwarePage().upgrader().image().empty());
                EXPECT_EQ(firmwarePage().pathBox(), name + " refused: " + reason());
                EXPECT_EQ(firmwarePage().fileUnreadable(), !bySize());
                firmwarePage().upgradeClicked();
                EXPECT_FALSE(firmwarePage().busy());
            } else {
                firmwarePage().openImageClicked(FirmwareMerger::kSlave1);
                EXPECT_EQ(firmwarePage().merger().pathBox(FirmwareMerger::kSlave1),
                          name + " refused: " + reason());
                EXPECT_FALSE(firmwarePage().merger().present(FirmwareMerger::kSlave1));
            }
            rig.waitForSimToCatchUp();
            EXPECT_EQ(rig.framesSent(), sent);
            break;
        }
        case FileTarget::Names: {
            NamesBook book{rig.settings, [] { return MatrixIdentity{}; }};
            NamesEditor editor{book, rig.files};
            editor.open();
            editor.importFile();
            EXPECT_EQ(editor.notice(), "The file " + path + " could not be read: " + reason() + ".");
            EXPECT_TRUE(editor.edits().empty());
            break;
        }
    }
    EXPECT_EQ(rig.files.limits.at(path), limitOf(target()));
}

std::vector<FileRow> fileRows() {
    std::vector<FileRow> rows;
    for (FileTarget t : {FileTarget::Edid, FileTarget::Firmware, FileTarget::SlotImage, FileTarget::Names})
        for (FileKind k : {FileKind::Fifo, FileKind::FifoLink, FileKind::DevZero, FileKind::Folder,
                           FileKind::Sparse, FileKind::OneTooMany})
            rows.push_back({t, k});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Files, FileFaultTableE2e, ::testing::ValuesIn(fileRows()), fileRowName);

}  // namespace
}  // namespace tessaroute::testing
