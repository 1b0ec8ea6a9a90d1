#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "edid/EdidCommands.h"
#include "edid/EdidImage.h"
#include "edid/EdidTable.h"
#include "edid/EdidTimers.h"
#include "page/Files.h"
#include "page/GuardedExchange.h"
#include "page/Page.h"
#include "page/ProgressAnimation.h"

namespace tessaroute {

// The "EDID" page: built-in, default and copied EDIDs per input, EDID files and their download,
// and the per-input status list. Its state outlives any window that shows it.
//
// Every operation is a chain of guarded steps (edid/EdidTimers.h); the stage is whichever step's
// timer runs:
//   Set:       Prepare -> SetAll | SetOne | DefaultAll | DefaultOne -> status of the target(s)
//   Copy:      Connection -> (display there) Prepare -> CopyAll | CopyOne -> status
//   Download:  Prepare -> DownloadOne | DownloadAll -> ready: announce, 200 ms, data block
//              -> DataBlock (the result) -> status
//   Status:    Status1 -> Status2 ... -> Status8 (StatusRefresh guards each query; the
//              StatusChain after an all-inputs change and at page entry sends them unguarded,
//              each on the answer to the one before, and holds its next query while an
//              operation runs: see sendChainQuery())
// A guarded step resends once with the current selections, then ends the operation with
// "Time out!"; a StandbyNotice ends every step. An answer acts only while its step waits (the
// status reads after a Set or download and the StatusChain's queries wait unguarded); any other
// is traced as unexpected and changes nothing. Each operation ends with one published Outcome.
class EdidPage : public PageBase {
  public:
    enum class OperationKind : std::uint8_t { None, Set, Copy, Download, StatusChain, StatusRefresh };

    static constexpr const char* kFileFilter = "Binary file(*.BIN)";
    static constexpr const char* kDefaultEdidLabel = "Default EDID";
    static constexpr const char* kSetting = "Setting";
    static constexpr const char* kCopying = "Copying";
    static constexpr const char* kDownloading = "Downloading";
    static constexpr const char* kGettingStatus = "Getting status";
    static constexpr const char* kWrongFile = "Please select the correct EDID file!";
    static constexpr const char* kUnreadableFile = "Cannot read the EDID file!";
    static constexpr const char* kSelectFile = "Select the file!";
    static constexpr const char* kCopySucceeded = "Copy successfully!";
    static constexpr const char* kCopyFailed = "Copy failed!";
    static constexpr const char* kDownloadSucceeded = "download successfully!";
    static constexpr const char* kDownloadFailed = "download failed!";

    // What the accepted file describes, or why the last chosen file was refused.
    struct FileView {
        std::string summary;  // one line beside the path
        std::string details;  // the long form, for a tooltip
        bool refused = false;
    };

    EdidPage(PageServices services, SerialPort& serial, Timers& timers, Files& files);

    // Page
    void onPageLabelClicked(PageId target) override;
    void takeOver() override;
    bool busy() const override { return busy_; }
    void onSocketEvent(SocketEvent event, int error) override;
    void onSerialByte(std::uint8_t byte, int portNumber) override;
    void onTimer(int id) override;

    // A page window was created: its value labels start at "Default EDID".
    void windowCreated();

    // Selections confirmed in the lists (0-based items).
    void selectMode(int index);
    void selectSetTarget(int index);
    void selectCopySource(int index);
    void selectCopyTarget(int index);
    void selectDownloadTarget(int index);

    // Buttons.
    void clickSet();
    void clickCopy();
    void clickOpenFile();
    void clickDownload();
    void clickStatus();

    // What the widget renders.
    int modeIndex() const { return modeIndex_; }
    int setTarget() const { return setTarget_; }
    int copySource() const { return copySource_; }
    int copyTarget() const { return copyTarget_; }
    int downloadTarget() const { return downloadTarget_; }
    // The value label of input n (1..8).
    const std::string& inputLabel(int n) const { return labels_.at(static_cast<std::size_t>(n - 1)); }
    // Read before the link was lost: the input may use another EDID since.
    bool inputLabelStale(int n) const { return labelStale_.at(static_cast<std::size_t>(n - 1)); }
    const std::string& acceptedPath() const { return acceptedPath_; }
    // The EDID a download sends: the bytes the accepted file described; empty before one.
    Bytes acceptedEdid() const;
    // EDID bytes from elsewhere than a chosen file (a backup), checked and taken as a file's
    // would be, `path` standing for where they came from. False when refused.
    bool acceptEdid(const std::string& path, ByteView bytes);
    const FileView& fileView() const { return fileView_; }
    // The last file chosen names nothing that can be read (not there, not a regular file), as
    // opposed to a file refused by its size or its checks.
    bool fileUnreadable() const { return fileUnreadable_; }
    // Why the last chosen file was refused; empty when it was accepted.
    const std::string& fileRefusal() const { return fileRefusal_; }

    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    // State, for the main window and for tests.
    OperationKind operationKind() const { return kind_; }
    bool receiveSuppressed() const { return receiveSuppressed_; }
    const edid::EdidImage& image() const { return image_; }
    // The guarded step whose timer runs, if any.
    std::optional<edid::Step> runningStep() const;
    // Any timer of an operation runs (the notice's close timer aside).
    bool operationTimersRunning() const;

  protected:
    void entryRefused() override {
        publish({.operation = Operation::EdidStatus, .kind = OutcomeKind::NotSent, .detail = kLinkNotOpen});
    }
    void onLinkLost(LinkLoss loss) override;
    bool exchangeInFlight() const override { return busy_ || operationTimersRunning(); }

  private:
    // A target index of the drop-downs is input n at n - 1.
    static std::uint8_t inputNumber(int target);
    // An operation under way, as its outcome will name it.
    struct Pending {
        Operation operation;
        int target;  // input 1..8, 0 for all
        std::string detail;
    };

    void dispatch(const CommandFrame& frame);
    void onPrepareDone();
    void onConnection(const CommandFrame& frame);
    void onSetOneDone();
    void onAllInputsDone();
    void onCopyOneDone(const CommandFrame& frame);
    void onDownloadReady(bool all);
    void onDownloadResult(const CommandFrame& frame, bool all);
    void onStandby();
    void onInputStatus(const CommandFrame& frame, bool refreshStep);
    void readAllInputs();
    void sendChainQuery(int input);
    void dropChain();
    void sendDataBlock();

    // Steps 1 to 4 of an operation's start: false (with its NotSent outcome) when it must not start.
    bool startOperation(OperationKind kind, const Pending& what, bool refuseWhileBusy);
    void sendStep(edid::Step step);
    void sendStatusQuery(int input);
    // A status query without a timer: its answer counts until it comes or the wait is dropped.
    void readInput(int input);
    // Publishes the outcome of the operation in `slot`, if one runs there.
    void end(std::optional<Pending>& slot, OutcomeKind kind, std::string detail = {});
    void endAll(OutcomeKind kind);
    std::string statusDetail() const;
    bool mainStepRunning() const;
    edid::EdidReplyContext replyContext() const;
    void onStepTimedOut(edid::Step step);
    void fullTimeOut(const std::string& text, OutcomeKind kind);
    void shortTimeOut(edid::Step step);
    void closePleaseWait();
    void afterStepEnded();
    void acceptFile(const std::string& path);
    void refuseFile(const std::string& path, const std::string& why);
    void changed();

    Files& files_;
    // Read to tell which step runs.
    const Timers& pageTimers_;
    GuardedExchange steps_;
    ProgressAnimation progress_;

    std::uint8_t modeIndex_ = 0;
    std::uint8_t setTarget_ = 0;
    std::uint8_t copySource_ = 0;
    std::uint8_t copyTarget_ = 0;
    std::uint8_t downloadTarget_ = 0;
    OperationKind kind_ = OperationKind::None;
    bool busy_ = false;
    bool receiveSuppressed_ = false;
    // The status chain: the input whose answer it waits for, and the query it holds back until
    // the running operation ends (0: none).
    int chainAwaited_ = 0;
    int chainHeld_ = 0;
    // Set, Copy or Download; the StatusRefresh, which may run beside one of them.
    std::optional<Pending> operation_;
    std::optional<Pending> refresh_;
    edid::EdidImage image_;
    edid::EdidDataBlock dataBlock_{};
    std::string acceptedPath_;
    std::size_t acceptedLength_ = 0;
    FileView fileView_;
    bool fileUnreadable_ = false;
    std::string fileRefusal_;
    std::array<std::string, edid::kInputs> labels_;
    std::array<bool, edid::kInputs> labelRead_{};
    std::array<bool, edid::kInputs> labelStale_{};

    std::function<void()> changeHandler_;
};

}  // namespace tessaroute
