#pragma once

// Fakes for the main window's logic: pages that record what the main window asks of them and a
// host that creates them on first use.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "link/VirtualClock.h"
#include "page/PageSet.h"
#include "shell/MainWindowLogic.h"
#include "support/Fakes.h"
#include "support/PlaceholderPage.h"

namespace tessaroute::testing {

class FakePage : public Page, public GeneralControl {
  public:
    FakePage(PageId id, LinkState& state, TcpLink& tcp) : id(id), link_(state, tcp, serial) {}

    PageId pageId() const override { return id; }
    void onPageLabelClicked(PageId target) override { labelClicks.push_back(target); }
    void takeOver() override { ++takeOvers; }
    bool busy() const override { return isBusy; }
    std::string closeWarning() const override { return warning; }
    PageLink& link() override { return link_; }
    void onSocketEvent(SocketEvent event, int error) override { link_.handleSocketEvent(event, error); }

    void closeCom() override {
        ++closeComs;
        link_.releaseSerial();
    }
    void search() override { ++searches; }

    PageId id;
    FakeSerialPort serial;
    bool isBusy = false;
    std::string warning;
    int takeOvers = 0;
    int closeComs = 0;
    int searches = 0;
    std::vector<PageId> labelClicks;

  private:
    PageLink link_;
};

class FakeHost : public PageHost {
  public:
    void showOnly(PageId id) override {
        shown = id;
        ++shows;
    }

    PageId shown = PageId::General;
    int shows = 0;
};

// The main window's logic on a virtual clock, with fake pages (or placeholders) in a page set; the
// fake "General" page is wired to the logic as the program wires the real one.
struct ShellRig {
    explicit ShellRig(bool placeholders = false)
        : pages(context, placeholders ? placeholderPages() : fakePages()) {
        logic.attach(pages, host);
    }

    FakePage& page(PageId id) { return pages.get<FakePage>(id); }
    FakeSerialPort& serialOf(PageId id) {
        return static_cast<FakeSerialPort&>(pages.ensure(id).link().serial());
    }
    // A page switch as the user makes it, then the take-over delay.
    void click(PageId id) { logic.onPageLabelClicked(id); }

    PageSet::Entries fakePages() {
        PageSet::Entries entries;
        for (PageId id : kPageIds)
            entries.push_back({id, [this, id](const PageParts&) -> std::unique_ptr<Page> {
                                   auto page = std::make_unique<FakePage>(id, state, tcp);
                                   if (id == PageId::General) logic.setGeneral(page.get());
                                   return page;
                               }});
        return entries;
    }

    VirtualClock clock;
    LinkState state;
    Popups popups;
    FakeTcpLink tcp;
    FakeSerialPortFactory serialPorts;
    FakePortProbe probe;
    FakeDiscoverySocket discovery;
    FakeFiles files;
    FakeSettings settings;
    MainWindowLogic logic{state, popups, clock};
    AppContext context{state, tcp, popups, logic, clock, serialPorts, probe, discovery, files, settings};
    FakeHost host;
    PageSet pages;
};

}  // namespace tessaroute::testing
