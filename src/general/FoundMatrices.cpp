/*
 * Gathers the answers to a matrix search and sums up the wait as one outcome. Addresses and MACs
 * sit in two vectors that are cleared and extended together, so one index serves both.
 */
#include "general/FoundMatrices.h"

namespace tessaroute {

bool FoundMatrices::start(std::function<void()> onReadable) {
    addresses_.clear();
    macs_.clear();
    notice_ = false;
    waiting_ = search_.start(std::move(onReadable));
    return waiting_;
}

std::optional<FoundMatrices::Ending> FoundMatrices::end() {
    if (!waiting_) return std::nullopt;
    // Lowered here so that a second call returns nothing: each started wait yields one outcome.
    waiting_ = false;
    const bool notice = notice_;
    notice_ = false;
    if (addresses_.empty()) return Ending{OutcomeKind::TimedOut, kNoMatrixFound, notice};
    return Ending{OutcomeKind::Done, std::to_string(addresses_.size()) + " found", false};
}

std::optional<DiscoveryAnswer> FoundMatrices::read(TracePane& trace) {
    auto answer = search_.read(trace);
    if (answer) {
        addresses_.push_back(answer->ip);
        macs_.push_back(answer->mac);
    }
    return answer;
}

std::vector<std::string> FoundMatrices::entryTexts() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        std::string mac;
        for (std::size_t k = 0; k < macs_[i].size(); ++k) {
            // A colon goes before characters 2, 4, 6 and so on, counted from 0: 020000000001
            // becomes 02:00:00:00:00:01.
            if (k > 0 && k % 2 == 0) mac += ':';
            mac += macs_[i][k];
        }
        texts.push_back(addresses_[i] + kMacSeparator + mac);
    }
    return texts;
}

}  // namespace tessaroute
