#pragma once

#include "console/TrafficLog.h"
#include "page/Popups.h"
#include "shell/MainWindowLogic.h"

namespace tessaroute {

// Writes the link's events, the notices shown and the operations' outcomes into the traffic
// record as event lines, so that a saved record tells why frames stopped. Link events and notices
// go to the page on screen, an outcome to the page that ran it. Everything must outlive `log`'s use.
void logEvents(MainWindowLogic& logic, NoticeState& notice, const LinkState& state, console::TrafficLog& log);

}  // namespace tessaroute
