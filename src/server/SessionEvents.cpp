/*
 * Turns the state of a matrix session into events by comparing it with what the previous look saw.
 * start() takes the routes as the baseline, and each look() then publishes the differences and
 * remembers the new values. EDID labels are held back until the traffic log shows that the matrix
 * has reported that input.
 */
#include "server/SessionEvents.h"

#include <algorithm>

#include "edid/EdidCommands.h"
#include "link/CommandFrame.h"
#include "server/MatrixSession.h"

namespace tessaroute::server {

std::vector<int> SessionEvents::edidStatusInputs(const console::TrafficLog& traffic, std::uint64_t since) {
    std::vector<int> inputs;
    const auto& lines = traffic.lines(PageId::Edid);
    const std::uint64_t added = traffic.added(PageId::Edid);
    if (added <= since) return inputs;
    // The log may hold fewer lines than were added since, so the count is capped to keep the start
    // index from wrapping below zero. With since 100, added 105 and 50 lines held, the loop covers
    // indexes 45 to 49; with 3 held, all 3.
    const std::size_t fresh = static_cast<std::size_t>(std::min<std::uint64_t>(added - since, lines.size()));
    for (std::size_t i = lines.size() - fresh; i < lines.size(); ++i) {
        const console::TrafficLine& line = lines[i];
        // The size is checked before the frame is classified and indexed.
        if (line.direction == TrafficDirection::Received && line.bytes.size() == CommandFrame::kSize &&
            edid::classifyEdidReply(line.bytes, {}) == edid::EdidReply::InputStatus)
            inputs.push_back(line.bytes[edid::kEdidStatusInputByte]);
    }
    return inputs;
}

void SessionEvents::start(const MatrixSession& session) {
    // Without this baseline, the first look would publish every route that differs from the
    // initial 0.
    for (int k = 1; k <= 8; ++k) routes_[static_cast<std::size_t>(k - 1)] = session.route(k);
}

void SessionEvents::look(const MatrixSession& session, const console::TrafficLog& traffic,
                         const Publish& publish) {
    for (int k = 1; k <= 8; ++k) {
        int& known = routes_[static_cast<std::size_t>(k - 1)];
        if (session.route(k) != known) {
            known = session.route(k);
            publish({.type = MatrixEvent::Type::Route, .port = k, .value = known});
        }
    }
    // A value that becomes unknown is forgotten without an event, so it is published again once
    // known, even if unchanged.
    const auto seen = [&](std::optional<bool>& last, bool isKnown, bool value, MatrixEvent::Type type) {
        const std::optional<bool> now = isKnown ? std::optional<bool>(value) : std::nullopt;
        if (now != last) {
            last = now;
            if (now) publish({.type = type, .on = *now});
        }
    };
    seen(beep_, session.beepKnown(), session.beep(), MatrixEvent::Type::Beep);
    seen(ir_, session.irKnown(), session.ir(), MatrixEvent::Type::Ir);
    // Which inputs' EDID the matrix has reported, from the frames the "EDID" page received.
    for (const int input : edidStatusInputs(traffic, edidScanned_))
        if (input >= 1 && input <= 8) edidKnown_[static_cast<std::size_t>(input - 1)] = true;
    // Moves the mark past the lines just scanned, so the next look reads only newer ones.
    edidScanned_ = traffic.added(PageId::Edid);
    for (int n = 1; n <= 8; ++n) {
        std::string& last = edid_[static_cast<std::size_t>(n - 1)];
        // Skipping leaves the remembered label alone, so a label that changed earlier is still
        // published once the input is known.
        if (!edidKnown(n)) continue;
        if (session.edidLabel(n) != last) {
            last = session.edidLabel(n);
            publish({.type = MatrixEvent::Type::Edid, .port = n, .text = last});
        }
    }
}

}  // namespace tessaroute::server
