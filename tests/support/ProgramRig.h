#pragma once

// The program's pages and main window on fakes, with the link opened on "General" as an operator
// opens it and a simulated matrix behind each page's port (serial) or behind the socket (TCP).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edid/EdidPage.h"
#include "firmware/FirmwarePage.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "shell/PageHost.h"
#include "support/VirtualMatrix.h"

namespace tessaroute::testing {

struct Host : PageHost {
    void showOnly(PageId id) override { shown = id; }
    PageId shown = PageId::General;
};

struct ProgramRig : AppRig {
    // `beforeOpen` hooks listeners up before the link is opened.
    explicit ProgramRig(LinkMode mode, const std::function<void(ProgramRig&)>& beforeOpen = {}) : mode(mode) {
        if (beforeOpen) beforeOpen(*this);
        logic.addOutcomeObserver([this](const Outcome& outcome) { outcomes.push_back(outcome); });
        logic.attach(pages, host);
        GeneralPage& general = pages.get<GeneralPage>(PageId::General);
        if (tcp()) {
            tcpMatrix = std::make_unique<VirtualMatrix>(clock, AppRig::tcp);
            general.selectTcpMode();
            general.enterMatrixAddress("127.0.0.1");
            general.tcpConnectClicked();
            AppRig::tcp.completeConnect();
        } else {
            device(PageId::General);
            probe.present = {3};
            clock.advance(GeneralPage::kPortProbeMs);
            general.selectPort(0);
            general.comConnectClicked();
        }
        clock.advance(1000);
    }

    bool tcp() const { return mode == LinkMode::Tcp; }
    // The matrix behind the page's link.
    sim::MatrixDevice& device(PageId id) { return virtualMatrix(id).device; }
    VirtualMatrix& virtualMatrix(PageId id) {
        if (tcp()) return *tcpMatrix;
        auto* port = &serialPort(id);
        auto& matrix = serialMatrices[port];
        if (!matrix) matrix = std::make_unique<VirtualMatrix>(clock, *port);
        return *matrix;
    }
    FakeSerialPort& serialPort(PageId id) {
        return static_cast<FakeSerialPort&>(pages.ensure(id).link().serial());
    }
    // A frame from the matrix, as the link brings it to the page that has it now.
    void fromMatrix(PageId id, const CommandFrame& frame) {
        if (tcp())
            AppRig::tcp.receive(frame);
        else
            serialPort(id).receive(frame);
    }
    // A click on the page's label; the switch's connect completes at once.
    void choose(PageId id) {
        logic.onPageLabelClicked(id);
        if (tcp()) AppRig::tcp.completeConnect();
        device(id);
    }
    // Everything the page put on its link, in order (over TCP, every page's).
    std::vector<std::string> wire(PageId id) {
        if (tcp()) return AppRig::tcp.sentHex();
        return static_cast<FakeSerialPort&>(pages.ensure(id).link().serial()).writtenHex();
    }
    // The timers of the pages and the main window that still run; the port probe may.
    std::vector<int> runningTimers() {
        std::vector<int> out = clock.runningIds(logic.timers());
        for (PageId id : kPageIds)
            if (auto* page = dynamic_cast<PageBase*>(pages.created(id)))
                for (int timer : clock.runningIds(page->timers()))
                    if (id != PageId::General || timer != GeneralPage::kPortProbeTimer) out.push_back(timer);
        return out;
    }

    GeneralPage& general() { return pages.get<GeneralPage>(PageId::General); }
    MatrixPage& matrix() { return pages.get<MatrixPage>(PageId::Matrix); }
    EdidPage& edid() { return pages.get<EdidPage>(PageId::Edid); }
    FirmwarePage& firmware() { return pages.get<FirmwarePage>(PageId::Firmware); }

    LinkMode mode;
    Host host;
    std::vector<Outcome> outcomes;
    std::unique_ptr<VirtualMatrix> tcpMatrix;
    std::map<FakeSerialPort*, std::unique_ptr<VirtualMatrix>> serialMatrices;
};

}  // namespace tessaroute::testing
