/*
 * Builds each page on first request and keeps it in a slot with the port, timers and optional
 * traffic taps made for it. The constructor files the builders by page index, and ensure() runs
 * them.
 */
#include "page/PageSet.h"

#include <cassert>

#include "page/TrafficTap.h"

namespace tessaroute {

PageSet::PageSet(AppContext& context, Entries entries, LinkTraffic* traffic)
    : context_(context), traffic_(traffic) {
    // A later entry for the same id replaces the earlier one.
    for (Entry& entry : entries) builders_[pageIndex(entry.id)] = std::move(entry.build);
    for ([[maybe_unused]] const Builder& builder : builders_) assert(builder);
}

PageSet::~PageSet() = default;

Page& PageSet::ensure(PageId id) {
    Slot& s = slots_[pageIndex(id)];
    if (!s.page) {
        s.serial = context_.serialPorts.create();
        if (traffic_) {
            s.serial = std::make_unique<TappedSerialPort>(std::move(s.serial), *traffic_, id);
            s.tcp = std::make_unique<TappedTcpLink>(context_.tcp, *traffic_, id);
        }
        s.timers = context_.timers.create();
        TcpLink& tcp = s.tcp ? *s.tcp : context_.tcp;
        // The parts refer to objects in the slot, so these must exist before the builder runs.
        s.page = builders_[pageIndex(id)](PageParts{context_, *s.serial, *s.timers, tcp, traffic_});
    }
    return *s.page;
}

}  // namespace tessaroute
