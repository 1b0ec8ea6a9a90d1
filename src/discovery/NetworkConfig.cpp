/*
 * Holds the state behind the configuration dialog and sends its record to the matrix. open() fills
 * the edits, setText() and the mode choices change them, and okClicked() checks them, writes the
 * record and calls send(), which binds the socket, broadcasts and starts the answer limit.
 * onReadable() or the limit timer then ends the wait by clearing waiting_. Changes to what the
 * dialog shows go to the observer, and outcomes go to the main window through publish().
 */
#include "discovery/NetworkConfig.h"

#include <algorithm>

namespace tessaroute {

namespace {
// The main window's parameters of 1053 and 1054 for a configuration.
constexpr int kConfigurationSent = 1;
}  // namespace

NetworkConfig::NetworkConfig(LinkState& state, DiscoverySocket& socket, Popups& popups,
                             MainWindowSink& mainWindow, std::unique_ptr<Timers> timers)
    : state_(state), socket_(socket), popups_(popups), mainWindow_(mainWindow), timers_(std::move(timers)) {
    // The handler keeps this, so the object must stay at one address while its timers live.
    timers_->setHandler([this](int id) { onTimer(id); });
}

void NetworkConfig::open(const std::string& selectedMac) {
    // Later openings keep the last chosen mode, while fill() still overwrites what was typed.
    if (!created_) {
        created_ = true;
        mode_ = AddressMode::Auto;
    }
    fill(selectedMac);
    refusal_.clear();
    shown_ = true;
    changed();
}

void NetworkConfig::fill(const std::string& selectedMac) {
    selectedMac_ = selectedMac;
    const std::string& address = state_.matrixAddress;
    std::size_t start = 0;
    for (auto& octet : edits_.address) {
        const std::size_t dot = std::min(address.find('.', start), address.size());
        octet = start < address.size() ? address.substr(start, dot - start) : std::string();
        start = dot + 1;
    }
    // The guard keeps substr() from throwing on a short MAC: "0A1B" gives "0A" and "1B" and leaves
    // the other fields empty.
    for (std::size_t i = 0; i < edits_.mac.size(); ++i)
        edits_.mac[i] = 2 * i < selectedMac.size() ? selectedMac.substr(2 * i, 2) : std::string();
    // The address changed with the matrix, so the suggested gateway and mask start afresh too.
    edits_.gateway = derivedGateway(edits_.address);
    std::copy(kDefaultMask.begin(), kDefaultMask.end(), edits_.mask.begin());
}

void NetworkConfig::selectAutoIp() {
    mode_ = AddressMode::Auto;
    changed();
}

void NetworkConfig::selectStaticIp() {
    mode_ = AddressMode::Static;
    changed();
}

void NetworkConfig::setText(Group group, int index, const std::string& text) {
    if (index < 0 || index >= NetConfigEdits::count(group)) return;
    // Compared before the write: afterwards the old gateway would be held against the new address
    // and look typed by hand.
    const bool gatewayFollows = edits_.gateway == derivedGateway(edits_.address);
    edits_.text(group, index) = text;
    if (group == Group::Address && gatewayFollows) edits_.gateway = derivedGateway(edits_.address);
    changed();
}

void NetworkConfig::okClicked() {
    refusal_.clear();
    changed();
    MacAddress target{};
    // The target is the MAC given to open(); the MAC edits hold the one it is to get.
    if (!parseMacText(selectedMac_, target)) {
        showNotice(kNoMatrix);
        publish(OutcomeKind::NotSent, kNoMatrix);
        return;
    }
    const NetConfigCheck check = checkEdits(edits_, mode_);
    if (!check.ok()) {
        // Beside the row, until the next try: a notice closing by itself over the edits was missed.
        refusal_ = check.notice;
        refusalRow_ = check.field;
        changed();
        publish(OutcomeKind::NotSent, check.notice);
        return;
    }
    if (mode_ == AddressMode::Auto)
        record_.writeAuto(target, check.values.mac);
    else
        record_.writeStatic(target, check.values.address, check.values.mac);
    sentFromMac_ = macText(target);
    sentToMac_ = macText(check.values.mac);
    send();
    hide();
    mainWindow_.notify(Notification::Configure, kConfigurationSent);
}

void NetworkConfig::send() {
    // A configuration still unanswered is over: what comes now answers this one.
    if (waiting_) publish(OutcomeKind::TimedOut, sentFromMac_);
    waiting_ = false;
    // The earlier attempt is dropped before binding, so its limit cannot end the new wait and its
    // partial answer cannot mix with the new one.
    timers_->stop(kLimitTimer);
    answer_.clear();
    socket_.close();
    if (!socket_.bind(kPort)) {
        showNotice(kSearchFailed);
        publish(OutcomeKind::NotSent, kSearchFailed);
        return;
    }
    socket_.setReadHandler([this] { onReadable(); });
    socket_.broadcast(record_.view(), kPort);
    waiting_ = true;
    timers_->start(kLimitTimer, kLimitMs);
}

void NetworkConfig::onReadable() {
    const Bytes datagram = socket_.read(NetConfigAnswer::kReadSize);
    if (datagram.empty()) return;
    for (std::uint8_t b : datagram) trace_.receivedCountedByte(b);
    // Datagrams outside a wait are still read and traced, but not appended.
    if (!waiting_) return;
    answer_.append(datagram);
    if (!answer_.ready()) return;
    // A rejected answer leaves the wait and its limit running, so the send can still end as
    // TimedOut.
    if (!answer_.evaluate(record_)) return;
    waiting_ = false;
    timers_->stop(kLimitTimer);
    if (configured_) configured_(sentFromMac_, sentToMac_);
    publish(OutcomeKind::Done, sentFromMac_ == sentToMac_ ? sentToMac_ : sentFromMac_ + " to " + sentToMac_);
    mainWindow_.notify(Notification::MatrixAnswered, kConfigurationConfirmed);
}

void NetworkConfig::hide() {
    shown_ = false;
    changed();
}

void NetworkConfig::onTimer(int id) {
    if (id == kLimitTimer) {
        timers_->stop(id);
        waiting_ = false;
        publish(OutcomeKind::TimedOut, sentFromMac_);
        return;
    }
    if (id != kNoticeTimer) return;
    timers_->stop(id);
    popups_.notice.close();
}

void NetworkConfig::publish(OutcomeKind kind, std::string detail) {
    mainWindow_.outcome({.page = PageId::General,
                         .operation = Operation::Configuration,
                         .kind = kind,
                         .detail = std::move(detail)});
}

void NetworkConfig::showNotice(const std::string& text) {
    timers_->start(kNoticeTimer, kNoticeMs);
    popups_.notice.show(text);
}

void NetworkConfig::changed() {
    if (observer_) observer_();
}

}  // namespace tessaroute
