#pragma once

// Fakes for the main window's logic: pages that record what the main window asks of them and a
// host that creates them on first use.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "link/VirtualClock.h"
#include "shell/MainWindowLogic.h"
#include "shell/PlaceholderPage.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

class FakePage : public Page, public GeneralControl {
  public:
    FakePage(PageId id, LinkState& state, TcpLink& tcp) : id(id), link_(state, tcp, serial) {}

    void onPageLabelClicked(PageId target) override { labelClicks.push_back(target); }
    void takeOver() override { ++takeOvers; }
    bool busy() const override { return isBusy; }
    PageLink& link() override { return link_; }
    GeneralControl* asGeneral() override {
        return id == PageId::General && hasGeneralControl ? this : nullptr;
    }
    void onSocketEvent(SocketEvent event, int error) override { link_.handleSocketEvent(event, error); }

    void closeCom() override {
        ++closeComs;
        link_.releaseSerial();
    }
    void search() override { ++searches; }

    PageId id;
    FakeSerialPort serial;
    bool isBusy = false;
    bool hasGeneralControl = true;
    int takeOvers = 0;
    int closeComs = 0;
    int searches = 0;
    std::vector<PageId> labelClicks;

  private:
    PageLink link_;
};

class FakeHost : public PageHost {
  public:
    using Maker = std::function<std::unique_ptr<Page>(PageId)>;
    explicit FakeHost(Maker maker) : maker_(std::move(maker)) {}

    Page& ensurePage(PageId id) override {
        auto& slot = pages_[index(id)];
        if (!slot) slot = maker_(id);
        return *slot;
    }
    Page* createdPage(PageId id) override { return pages_[index(id)].get(); }
    void showOnly(PageId id) override {
        shown = id;
        ++shows;
    }

    PageId shown = PageId::General;
    int shows = 0;

  private:
    static std::size_t index(PageId id) { return static_cast<std::size_t>(id) - 1; }
    Maker maker_;
    std::array<std::unique_ptr<Page>, 4> pages_;
};

// The main window's logic on a virtual clock, with fake pages (or placeholders) behind a fake host.
struct ShellRig {
    explicit ShellRig(bool placeholders = false)
        : host([this, placeholders](PageId id) -> std::unique_ptr<Page> {
              if (placeholders)
                  return std::make_unique<PlaceholderPage>(PageServices{state, tcp, popups, logic},
                                                           serialPorts.create(), clock.create());
              return std::make_unique<FakePage>(id, state, tcp);
          }) {
        logic.attach(host);
    }

    FakePage& page(PageId id) { return static_cast<FakePage&>(host.ensurePage(id)); }
    FakeSerialPort& serialOf(PageId id) {
        return static_cast<FakeSerialPort&>(host.ensurePage(id).link().serial());
    }
    // A page switch as the user makes it, then the take-over delay.
    void click(PageId id) { logic.onPageLabelClicked(id); }

    VirtualClock clock;
    LinkState state;
    Popups popups;
    FakeTcpLink tcp;
    FakeSerialPortFactory serialPorts;
    MainWindowLogic logic{state, popups, clock};
    FakeHost host;
};

}  // namespace tessaroute::testing
