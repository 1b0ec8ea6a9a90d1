#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/CommandFrame.h"
#include "matrix/MatrixTimers.h"
#include "matrix/PresetEditor.h"
#include "matrix/PresetList.h"
#include "matrix/PresetTable.h"
#include "page/GuardedExchange.h"
#include "page/Page.h"
#include "page/ProgressAnimation.h"

namespace tessaroute {

// The "Matrix" page: routing with confirmation, the status refresh on entry, presets and the
// output configuration.
//
// Route exchange of output k (a click, a step, an output button, or one step of a sequence), on
// the page's GuardedExchange as kRouteExchange(k), waiting on timers 2k-1 and 2k:
//   Sent    --first wait runs out-->                   Resent (resend under the busy popup)
//   Sent    --corrupted confirmation (serial)-->       Resent (resend at once)
//   Resent  --last wait runs out, or corrupted again-->  ended, "Time out!"
//   Sent|Resent --confirmation for k-->                ended, route shown (a sequence goes on
//                                                      with output k + 1, or ends after 8)
//   Idle    --confirmation for k-->                    unexpected: nothing changes
// Refresh query of output k = 1..8 in turn, as kRefreshExchange(k), on timers 16+2k and 17+2k:
//   Sent    --first wait runs out--> Resent (resend under the busy popup)
//   Resent  --last wait runs out-->  ended, "Time out!"
//   Sent|Resent --read for k-->      query k + 1, or ended after output 8
//   Idle    --read for k-->          unexpected: nothing changes
// One exchange at a time: a click, an output button's switch, a whole sequence and the refresh each
// keep routeBusy set until they end, and nothing else starts meanwhile. The refresh of page entry
// started while an exchange of the operator's runs waits for its end, or is left out when that
// exchange is a refresh.
// A StandbyNotice abandons every exchange, a running sequence included; so does a lost link, after
// which every route shown is stale until it is read again.
class MatrixPage : public PageBase {
  public:
    // What a route display shows while the route is not known: never read or confirmed, or its
    // switch ended in the final time-out (the matrix may or may not have switched).
    static constexpr const char* kUnknownRoute = "-";

    struct OutputView {
        std::string display = kUnknownRoute;
        int checkedInput = 0;  // 0: none checked
        int pendingInput = 0;  // the input asked for, waiting for the matrix (0: none)
        bool stale = false;    // read before the link was lost, not read since
    };

    // "Select Output" entries.
    static constexpr int kAllOutput = 8;
    static constexpr int kPortToPort = 9;
    static constexpr int kSelectOutputItems = 10;
    static constexpr const char* kOpenPortMessage = "请打开串口";

    MatrixPage(PageServices services, SerialPort& serial, Timers& timers);

    // Page
    void onPageLabelClicked(PageId target) override;
    void takeOver() override;
    bool busy() const override { return routeBusy_; }
    void onSocketEvent(SocketEvent event, int error) override;
    void onSerialByte(std::uint8_t byte, int portNumber) override;
    void onTimer(int id) override;

    // Clicks (outputs and inputs are 1..8).
    void clickInput(int output, int input);
    // "Refresh": the eight routes read again, as at page entry.
    void clickRefresh();
    void stepDown(int output);
    void stepUp(int output);
    // `selected`: the first selected row of the list, -1 when none is.
    void clickPresetList(int selected);
    void clickEdit();
    void clickSet();
    void selectOutput(int index);
    void clickOutputButton(int input);
    void editorChooseAll(int item);
    void editorChoose(int output, int item);
    void editorName(const std::string& typed);
    // Writes the chosen inputs and the typed name into the selected row, which is remembered.
    void editorOk();
    void editorCancel();
    // The operator pressed OK.
    void messageBoxClosed();

    // What the widget renders.
    const OutputView& output(int k) const { return outputs_.at(k - 1); }
    const std::string& presetCell(int row, int column) const { return presetList_.cell(row, column); }
    int selectedRow() const { return selectedRow_; }
    const std::string& selectedRowName() const { return selectedRowName_; }
    int selectedOutput() const { return selectedOutput_; }
    const PresetEditor& editor() const { return editor_; }
    // Text of the message box this page asked the popups for; empty when none is open.
    const std::string& messageBox() const { return popups().messageBox.text(); }
    static const char* selectOutputEntry(int index);

    // Called after every change of what the widget renders.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    // State, for the main window and for tests.
    bool routeBusy() const { return routeBusy_; }
    bool ownsTcpLink() const { return ownsTcpLink_; }
    bool singleMode() const { return singleMode_; }
    int currentInput(int k) const { return currentInput_.at(k - 1); }
    int pendingInput() const { return pendingInput_; }
    // No preset or "Port to Port" sequence started and not ended.
    bool presetSequenceIdle() const { return !presetSequenceStarted_; }
    // The presets window's button for input n has no switch outstanding.
    bool outputButtonIdle(int n) const { return !outputButtonPending_.test(static_cast<std::size_t>(n - 1)); }
    bool allSequencesIdle() const { return !presetSequenceStarted_ && outputButtonPending_.none(); }
    // A preset, "All Output" or "Port to Port" sequence is under way (it keeps routeBusy set).
    bool sequenceRunning() const { return routeBusy_ && !singleMode_; }
    const PresetTable& presetTable() const { return presets_; }
    // The presets were changed in the settings (a restore): the list shows them again.
    void reloadPresets();
    // The route and refresh exchanges (keys matrix::kRouteExchange, matrix::kRefreshExchange).
    const GuardedExchange& exchanges() const { return exchange_; }

    static CommandFrame routeSet(int input, int output);
    static CommandFrame routeQuery(int output);

  protected:
    void entryRefused() override {
        publish({.operation = Operation::Refresh, .kind = OutcomeKind::NotSent, .detail = kLinkNotOpen});
    }
    void onLinkLost(LinkLoss loss) override;
    bool exchangeInFlight() const override;

  private:
    // Why an operation is refused, as its outcome says it.
    static constexpr const char* kBusyReason = "busy";
    static constexpr const char* kNoLinkReason = kLinkNotOpen;

    void decode(const CommandFrame& frame, LinkMode via);
    void onRouteSetReply(const CommandFrame& frame, int k, bool corrupted);
    void onRouteQueryReply(const CommandFrame& frame, int k, std::uint8_t reported, LinkMode via);
    void onStandby();
    void readTcp();
    void sendFor(int exchange);
    void timedOut(int exchange);

    // Routing
    // One operator switch: ignored while busy, refused without a link.
    void requestRoute(int output, int input);
    void beginRefresh();
    void startRoute(int input, int output, int firstTimeoutMs);
    CommandFrame currentRouteCommand(int k) const;
    void routeFinalTimeout(int k);
    void confirmSingle(int k);
    void sequenceStep(int k);
    void startSequence(Operation operation);
    void endSequence();
    void startPortToPort();
    bool presetControlsFree() const;
    // The link a sequence runs on is open: the socket, bound to this page, or the page's port.
    bool sequenceLinkOpen() const;
    bool rowComplete(int row) const;
    void showRoute(int k, int input);
    void forgetRoute(int k);

    // Refresh
    void startRefresh();
    bool refreshRunning() const;
    void sendHeldEntryRead();
    bool rereadRoutes();
    void refreshFinalTimeout(int k);
    void endRefresh();

    // Outcomes: the operation under way, and its one outcome.
    // `what` names the operation in an outcome that ends it without saying more (standby, lost link).
    // "input 3 to output B"
    static std::string routeWhat(int input, int output);
    void begin(Operation operation, int target = 0, std::string what = {});
    void finish(OutcomeKind kind, std::string detail = {});
    void refuse(Operation operation, int target, std::string reason);
    std::string routesRead() const;

    // Shared
    void setPageButtonsBusy(bool busy);
    void requestMessageBox();
    void endOutputButtons();
    void endAllSequences();
    void changed();
    void restorePresets();
    void storePreset(int row);

    std::array<OutputView, matrix::kOutputs> outputs_{};
    std::array<std::uint8_t, matrix::kOutputs> currentInput_{};
    std::uint8_t pendingInput_ = 1;
    bool routeBusy_ = false;
    bool singleMode_ = false;
    bool ownsTcpLink_ = false;
    // The refresh of page entry waits for an exchange started before it (see startRefresh()).
    bool entryReadHeld_ = false;
    // Last 1049 parameter sent was 1: the page buttons are disabled on our account.
    bool pageButtonsDisabled_ = false;

    PresetTable presets_;
    PresetList presetList_;
    PresetEditor editor_;
    int selectedRow_ = 0;
    std::string selectedRowName_ = "Setting1";
    int selectedOutput_ = 0;
    bool presetSequenceStarted_ = false;
    // Bit n - 1: the button for input n sent its switch, which has not ended.
    std::bitset<matrix::kOutputs> outputButtonPending_;

    std::function<void()> changeHandler_;
    GuardedExchange exchange_;
    ProgressAnimation progress_;
    // The operation whose outcome is still to be published.
    std::optional<Operation> running_;
    int runningTarget_ = 0;
    std::string runningWhat_;
};

}  // namespace tessaroute
