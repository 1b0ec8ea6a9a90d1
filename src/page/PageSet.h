#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "link/LinkState.h"
#include "link/LinkTraffic.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"
#include "link/Timers.h"
#include "page/AppContext.h"
#include "page/Page.h"

namespace tessaroute {

// What a page's entry gets to build the page with: the application, and the page's own serial
// port and timers, which the set keeps for as long as the page, and the socket as the page uses it.
struct PageParts {
    AppContext& context;
    SerialPort& serial;
    Timers& timers;
    TcpLink& tcp;
    LinkTraffic* traffic = nullptr;

    PageServices services() const {
        return {context.state, tcp, context.popups, context.mainWindow, context.settings, traffic};
    }
};

// Every page's logic, built and owned in one place for the life of the program. A page is built
// the first time it is asked for (the main window asks when the page is first chosen) and is
// then kept, so its state outlives any window that shows it. Widgets only hold references.
//
// The program's pages and their widgets are listed once, in visitProgramPages()
// (src/shell/ProgramPages.h).
class PageSet {
  public:
    using Builder = std::function<std::unique_ptr<Page>(const PageParts& parts)>;
    struct Entry {
        PageId id;
        Builder build;
    };
    using Entries = std::vector<Entry>;

    // Every PageId needs an entry. With `traffic`, every page's serial port and socket show it
    // all that the page sends and receives (the traffic console).
    PageSet(AppContext& context, Entries entries, LinkTraffic* traffic = nullptr);
    ~PageSet();
    PageSet(const PageSet&) = delete;
    PageSet& operator=(const PageSet&) = delete;

    Page& ensure(PageId id);
    // The page if it has been built, else nullptr.
    Page* created(PageId id) const { return slot(id).page.get(); }

    // The page as the type its entry builds; nullptr when it is another type or not built yet.
    template <typename P>
    P* find(PageId id) const {
        return dynamic_cast<P*>(created(id));
    }
    // Builds the page if need be; the entry must build a P.
    template <typename P>
    P& get(PageId id) {
        return dynamic_cast<P&>(ensure(id));
    }

  private:
    // The page goes before the port and the timers it refers to.
    struct Slot {
        std::unique_ptr<SerialPort> serial;
        std::unique_ptr<TcpLink> tcp;
        std::unique_ptr<Timers> timers;
        std::unique_ptr<Page> page;
    };
    const Slot& slot(PageId id) const { return slots_[pageIndex(id)]; }

    AppContext& context_;
    LinkTraffic* traffic_;
    std::array<Builder, kPageCount> builders_;
    std::array<Slot, kPageCount> slots_;
};

}  // namespace tessaroute
