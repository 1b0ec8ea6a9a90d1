/*
 * Registers three callbacks that write to one log. The active page is read when an event arrives,
 * not at registration, so lines follow page changes.
 */
#include "shell/EventLines.h"

namespace tessaroute {

void logEvents(MainWindowLogic& logic, NoticeState& notice, const LinkState& state,
               console::TrafficLog& log) {
    logic.addLinkEventObserver(
        [&log, &state](const std::string& text) { log.event(state.activePage, text); });
    notice.setOpenedListener(
        [&log, &state](const std::string& text) { log.event(state.activePage, "notice: " + text); });
    logic.addOutcomeObserver([&log](const Outcome& outcome) {
        // "link opened" says it already.
        if (outcome.operation == Operation::Connect && outcome.done()) return;
        // A connect that is not done() still gets its line.
        log.event(outcome.page, describe(outcome));
    });
}

}  // namespace tessaroute
