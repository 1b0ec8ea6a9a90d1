// Arbitrary edits and answer datagrams through the network configuration: the checks never send a
// record they refused, and the answer handling agrees with a plain model of its rules on every
// chunking of the answer bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "discovery/NetworkConfig.h"
#include "link/VirtualClock.h"
#include "support/Fakes.h"

using namespace tessaroute;

namespace {

#define CHECK(condition) \
    if (!(condition)) std::abort()

struct Sink : MainWindowSink {
    void notify(Notification n, int parameter) override {
        if (n == Notification::MatrixAnswered && parameter == 1) ++confirmations;
        if (n == Notification::Configure && parameter == 1) ++sends;
    }
    int confirmations = 0;
    int sends = 0;
};

// The answer rules, written out plainly: gather, align on three bytes in step with the record,
// read the status byte if it arrived, start again.
struct Model {
    Bytes held;
    int confirmations = 0;
    void feed(ByteView datagram, ByteView record) {
        const std::size_t room = NetConfigAnswer::kCapacity - held.size();
        held.insert(held.end(), datagram.begin(), datagram.begin() + std::min(room, datagram.size()));
        if (held.size() < NetConfigRecord::kSize) return;
        std::size_t at = 0;
        for (std::size_t i = 0; i <= 73; ++i) {
            if (i + 2 < held.size() && held[i] == record[i] && held[i + 1] == record[i + 1] &&
                held[i + 2] == record[i + 2]) {
                at = i;
                break;
            }
        }
        if (at + 74 < held.size() && held[at + 74] == 0x00) ++confirmations;
        held.clear();
    }
};

// Takes `n` bytes from the input as text, or fewer at its end.
std::string takeText(ByteView data, std::size_t& i, std::size_t n) {
    std::string out;
    while (n-- > 0 && i < data.size()) out += static_cast<char>(data[i++]);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data(bytes, size);
    std::size_t i = 0;
    if (data.size() < 2) return 0;
    const std::uint8_t flags = data[i++];
    const std::size_t textLength = data[i++] % 4 + 1;

    VirtualClock clock;
    LinkState state;
    Popups popups;
    Sink sink;
    tessaroute::testing::FakeDiscoverySocket socket;
    NetworkConfig config(state, socket, popups, sink, clock.create());
    state.matrixAddress = takeText(data, i, 15);
    // Mostly a genuine MAC text, sometimes whatever the input holds.
    const std::string mac = flags & 0x01 ? takeText(data, i, 12) : "001122334455";
    config.open(mac);
    if (flags & 0x02) config.selectStaticIp();
    using Group = NetConfigEdits::Group;
    for (Group g : {Group::Address, Group::Mask, Group::Gateway, Group::Mac})
        for (int k = 0; k < NetConfigEdits::count(g); ++k)
            if (flags & 0x04 || g == Group::Mac) config.setText(g, k, takeText(data, i, textLength));
    config.okClicked();

    const NetConfigCheck check = checkEdits(config.edits(), config.mode());
    MacAddress target{};
    const bool sendable = check.ok() && parseMacText(mac, target);
    CHECK(sink.sends == (sendable ? 1 : 0));
    CHECK(socket.broadcasts.size() == (sendable ? 1u : 0u));
    CHECK(config.shown() == !sendable);
    // A refusal is said: beside the row it names, or in a notice when no edit is at fault.
    CHECK((popups.notice.shown() || !config.refusal().empty()) == !sendable);
    if (!sendable) return 0;
    CHECK(socket.broadcasts.front().second == NetworkConfig::kPort);
    const Bytes record = socket.broadcasts.front().first;
    CHECK(record.size() == NetConfigRecord::kSize);
    CHECK(NetConfigRecord::sumHolds(record));
    CHECK(record[NetConfigRecord::kStatus] == NetConfigRecord::kStatusSent);
    CHECK(std::equal(target.begin(), target.end(), record.begin()));
    CHECK(std::equal(check.values.mac.begin(), check.values.mac.end(),
                     record.begin() + NetConfigRecord::kNewMac));
    // Some answers echo the record, so alignment and confirmations are reached.
    Model model;
    while (i + 2 <= data.size()) {
        const std::size_t length = (data[i] | (data[i + 1] & 0x07) << 8) + 1;
        const bool echo = data[i + 1] & 0x80;
        i += 2;
        Bytes datagram(data.begin() + static_cast<std::ptrdiff_t>(i),
                       data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), i + length)));
        i += datagram.size();
        if (echo) {
            for (std::size_t k = 0; k < datagram.size() && k < record.size(); ++k)
                if (datagram[k] & 0x80) datagram[k] = record[k];
        }
        model.feed(
            ByteView(datagram).first(std::min<std::size_t>(datagram.size(), NetConfigAnswer::kReadSize)),
            record);
        socket.receive(datagram);
        CHECK(config.answer().size() == model.held.size());
        CHECK(sink.confirmations == model.confirmations);
    }
    return 0;
}
