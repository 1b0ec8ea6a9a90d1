/*
 * Plays the matrix's part in network configuration. A datagram enters handle(), which gives no
 * answer unless addressedToUs() accepts it, lets apply() write the new settings into the shared
 * device state, and returns the record with a new status and sum. The Silent and Refuse faults
 * leave the settings alone; Split changes only how the answer is cut.
 */
#include "sim/NetConfigModel.h"

#include <algorithm>

#include "discovery/NetConfigRecord.h"

namespace tessaroute::sim {

namespace {
using Record = NetConfigRecord;
constexpr std::uint8_t kRefused = 0x01;

template <std::size_t N>
void copyField(ByteView record, std::size_t offset, std::array<std::uint8_t, N>& out) {
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}
}  // namespace

// Derived from the current address at each call, so until a record supplies a gateway the
// suggestion follows changes of state_.ip.
std::array<std::uint8_t, 4> NetConfigModel::gateway() const {
    if (gateway_) return *gateway_;
    std::array<std::uint8_t, 4> suggested = state_.ip;
    suggested[3] = state_.ip[3] == 1 ? 254 : 1;
    return suggested;
}

bool NetConfigModel::addressedToUs(ByteView record) const {
    // Answers, ours or another matrix's, come back on this port too: only a sender's record counts.
    if (record.size() != Record::kSize || record[Record::kStatus] != Record::kStatusSent) return false;
    if (!Record::sumHolds(record)) return false;
    return std::equal(state_.mac.begin(), state_.mac.end(), record.begin() + Record::kTargetMac);
}

void NetConfigModel::apply(ByteView record) {
    autoIp_ = record[Record::kMode] == Record::kModeAuto;
    // Without an address server on the simulated network, Auto IP keeps the address in use.
    if (!autoIp_) {
        copyField(record, Record::kAddress, state_.ip);
        copyField(record, Record::kGateway, gateway_.emplace());
        copyField(record, Record::kMask, mask_);
    }
    // The MAC is taken in either mode, and from then on records must be addressed to the new one.
    copyField(record, Record::kNewMac, state_.mac);
    ++taken_;
}

std::vector<Bytes> NetConfigModel::handle(ByteView datagram) {
    if (!addressedToUs(datagram) || faults_.config == ConfigFault::Silent) return {};
    Bytes answer(datagram.begin(), datagram.end());
    if (faults_.config == ConfigFault::Refuse) {
        answer[Record::kStatus] = kRefused;
    } else {
        apply(datagram);
        answer[Record::kStatus] = Record::kStatusTaken;
    }
    answer[Record::kSum] = Record::sumOf(answer);
    if (faults_.config != ConfigFault::Split) return {answer};
    // Sizing the answer to 80 bytes makes both pieces exactly 40 long.
    answer.resize(2 * kSplitSize, 0x00);
    return {Bytes(answer.begin(), answer.begin() + kSplitSize),
            Bytes(answer.begin() + kSplitSize, answer.end())};
}

}  // namespace tessaroute::sim
