/*
 * Wires the page set, the main-window logic and the popups to the caller's adapters, relying on
 * the header's member order so that state, popups and traffic exist before the logic, context and
 * pages that take them.
 */
#include "cli/WindowlessProgram.h"

#include "edid/EdidPage.h"
#include "firmware/FirmwarePage.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "shell/ProgramPages.h"

namespace tessaroute::cli {

WindowlessProgram::WindowlessProgram(const ProgramAdapters& adapters, const LinkChoice& link,
                                     const MatrixNames* names, MemorySettings kept)
    : probe(PortInfo{link.portNumber, link.devicePath, {}}),
      settings(std::move(kept)),
      traffic(adapters.clock),
      logic(state, popups, adapters.timers),
      context{state, adapters.tcp,       popups,         logic,   adapters.timers, adapters.serialPorts,
              probe, adapters.discovery, adapters.files, settings},
      pages(context, programPages(logic), &traffic) {
    traffic.setNames(names);
}

void WindowlessProgram::detach() {
    traffic.setObserver(nullptr);
    logic.detach();
}

// The header only forward-declares the page classes, so a caller that uses the returned page has
// to include that page's own header.
GeneralPage& WindowlessProgram::general() {
    return pages.get<GeneralPage>(PageId::General);
}
MatrixPage& WindowlessProgram::matrix() {
    return pages.get<MatrixPage>(PageId::Matrix);
}
EdidPage& WindowlessProgram::edid() {
    return pages.get<EdidPage>(PageId::Edid);
}
FirmwarePage& WindowlessProgram::firmware() {
    return pages.get<FirmwarePage>(PageId::Firmware);
}

}  // namespace tessaroute::cli
