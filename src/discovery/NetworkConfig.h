#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "discovery/NetConfigAnswer.h"
#include "discovery/NetConfigEdits.h"
#include "discovery/NetConfigRecord.h"
#include "link/DiscoverySocket.h"
#include "link/LinkState.h"
#include "link/Timers.h"
#include "link/TracePane.h"
#include "page/Page.h"
#include "page/Popups.h"

namespace tessaroute {

// The " TCP  Configuration" dialog's decisions: its edits and mode, the checks, the record, the
// send on the program's UDP socket and the matrix's confirmation. The program owns the one
// instance; the dialog window renders it and forwards the operator's input.
class NetworkConfig {
  public:
    using Group = NetConfigEdits::Group;

    static constexpr std::uint16_t kPort = 30601;
    static constexpr int kNoticeTimer = 55;
    static constexpr int kNoticeMs = 1500;
    // The configure popup's limit: an answer after it confirms nothing.
    static constexpr int kLimitTimer = 56;
    static constexpr int kLimitMs = 10000;
    static constexpr const char* kSearchFailed = "Search failed";
    static constexpr const char* kNoMatrix = "No matrix found: search first";

    NetworkConfig(LinkState& state, DiscoverySocket& socket, Popups& popups, MainWindowSink& mainWindow,
                  std::unique_ptr<Timers> timers);

    // "Config...": the first time the dialog is made and starts in Auto IP; every time the address
    // and MAC edits are filled from `matrixAddress` and the selected MAC text.
    void open(const std::string& selectedMac);
    void selectAutoIp();
    void selectStaticIp();
    // The operator changed an edit. The gateway follows the address while it is the derived one.
    void setText(Group group, int index, const std::string& text);
    // Checks the edits; a bad one gets its notice and nothing is sent. Otherwise the record goes
    // out, the dialog hides and the main window hears of the send.
    void okClicked();
    void cancelClicked() { hide(); }
    void closeClicked() { hide(); }

    bool created() const { return created_; }
    bool shown() const { return shown_; }
    // A configuration was sent and its answer is waited for.
    bool waiting() const { return waiting_; }
    AddressMode mode() const { return mode_; }
    bool enabled(Group group) const { return NetConfigEdits::enabledIn(mode_, group); }
    // The last "OK"'s refusal of the edits, shown beside its row until the next "OK" ("" if none).
    const std::string& refusal() const { return refusal_; }
    Group refusalRow() const { return refusalRow_; }
    const NetConfigEdits& edits() const { return edits_; }
    const std::string& text(Group group, int index) const { return edits_.text(group, index); }
    const NetConfigRecord& record() const { return record_; }
    const NetConfigAnswer& answer() const { return answer_; }
    const TracePane& trace() const { return trace_; }
    Timers& timers() { return *timers_; }

    // Called after every change the dialog shows.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    // Called when the matrix confirms a configuration: the MAC it had and the MAC it has now
    // (twelve hexadecimal digits each; the two are equal when the MAC was kept).
    using Configured = std::function<void(const std::string& fromMac, const std::string& toMac)>;
    void setConfiguredListener(Configured listener) { configured_ = std::move(listener); }

  private:
    void fill(const std::string& selectedMac);
    void hide();
    void send();
    void onReadable();
    void onTimer(int id);
    void showNotice(const std::string& text);
    void changed();
    void publish(OutcomeKind kind, std::string detail);

    LinkState& state_;
    DiscoverySocket& socket_;
    Popups& popups_;
    MainWindowSink& mainWindow_;
    std::unique_ptr<Timers> timers_;
    std::function<void()> observer_;
    Configured configured_;

    bool created_ = false;
    bool shown_ = false;
    AddressMode mode_ = AddressMode::Auto;
    NetConfigEdits edits_;
    std::string selectedMac_;
    NetConfigRecord record_;
    // The configuration in flight: the matrix it targets and the MAC it gives.
    std::string sentFromMac_;
    std::string sentToMac_;
    bool waiting_ = false;
    std::string refusal_;
    Group refusalRow_ = Group::Address;
    NetConfigAnswer answer_;
    TracePane trace_;
};

}  // namespace tessaroute
