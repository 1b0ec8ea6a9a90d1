#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/MatrixSearch.h"
#include "link/DiscoverySocket.h"
#include "link/TracePane.h"
#include "page/Outcome.h"

namespace tessaroute {

// The search of the "General" page: the matrices found (address and MAC of each), and the wait
// for answers that ends with the search's outcome. The page shows the notices and chooses.
class FoundMatrices {
  public:
    // Between a found matrix's address and its MAC in the list; the address parser stops there.
    static constexpr const char* kMacSeparator = "  MAC ";
    static constexpr const char* kNoMatrixFound = "No matrix found";

    explicit FoundMatrices(DiscoverySocket& discovery) : search_(discovery) {}

    // Forgets what was found and sends the request; false when the socket cannot be bound.
    bool start(std::function<void()> onReadable);
    // No answer by the end of the wait is said in a notice (the operator's own search).
    void wantNotice() { notice_ = true; }
    bool waiting() const { return waiting_; }
    struct Ending {
        OutcomeKind kind;
        std::string detail;
        bool notice;  // "No matrix found" is to be shown
    };
    // The wait ends: its outcome, or nothing when none waited.
    std::optional<Ending> end();
    // One read event: the matrix new to the list, if the datagram completed one.
    std::optional<DiscoveryAnswer> read(TracePane& trace);

    const std::vector<std::string>& addresses() const { return addresses_; }
    // "127.0.0.2  MAC 02:00:00:00:00:01" for each entry.
    std::vector<std::string> entryTexts() const;
    MatrixSearch& search() { return search_; }
    const MatrixSearch& search() const { return search_; }

  private:
    MatrixSearch search_;
    std::vector<std::string> addresses_;
    std::vector<std::string> macs_;  // of each entry, as the search gave it
    bool waiting_ = false;
    bool notice_ = false;
};

}  // namespace tessaroute
