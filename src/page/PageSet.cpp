#include "page/PageSet.h"

#include <cassert>

namespace tessaroute {

PageSet::PageSet(AppContext& context, Entries entries) : context_(context) {
    for (Entry& entry : entries) builders_[indexOf(entry.id)] = std::move(entry.build);
    for ([[maybe_unused]] const Builder& builder : builders_) assert(builder);
}

PageSet::~PageSet() = default;

Page& PageSet::ensure(PageId id) {
    Slot& s = slots_[indexOf(id)];
    if (!s.page) {
        s.serial = context_.serialPorts.create();
        s.timers = context_.timers.create();
        s.page = builders_[indexOf(id)](PageParts{context_, *s.serial, *s.timers});
    }
    return *s.page;
}

}  // namespace tessaroute
