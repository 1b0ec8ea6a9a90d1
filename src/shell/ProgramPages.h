#pragma once

#include <memory>
#include <string>

#include "edid/EdidPage.h"
#include "firmware/FirmwarePage.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "page/PageSet.h"
#include "shell/MainWindowLogic.h"

namespace tessaroute {

// Named here, built only on the Qt side (ProgramPageWidgets.cpp): the core never needs them whole.
class EdidPageWidget;
class FirmwarePageWidget;
class GeneralPageWidget;
class MatrixPageWidget;

// What the command line can set.
struct ProgramOptions {
    // The scramble key of firmware files, two hex digits; empty: our own.
    std::string scrambleKey;
};

// What a page is built with beyond its parts: the main window's logic (the "General" page's
// disconnect and search) and the command line.
struct PageWiring {
    MainWindowLogic& logic;
    ProgramOptions options;
};

// One page of the program: its logic, its widget and how the logic is built.
template <typename Logic, typename Widget>
struct ProgramPage {
    using LogicType = Logic;
    using WidgetType = Widget;
    PageId id;
    std::unique_ptr<Logic> (*build)(const PageParts& parts, const PageWiring& wiring);
};

// The program's pages, one entry each: `visit` is called with every ProgramPage in turn. Adding a
// page: its id and title (link/PageId.h), its logic class, its widget class and its entry here.
template <typename Visit>
void visitProgramPages(Visit&& visit) {
    visit(ProgramPage<GeneralPage, GeneralPageWidget>{
        .id = PageId::General,
        .build =
            [](const PageParts& p, const PageWiring& w) {
                auto page = std::make_unique<GeneralPage>(p.services(), p.serial, p.timers,
                                                          p.context.portProbe, p.context.discovery);
                w.logic.setGeneral(page.get());
                return page;
            },
    });
    visit(ProgramPage<EdidPage, EdidPageWidget>{
        .id = PageId::Edid,
        .build =
            [](const PageParts& p, const PageWiring&) {
                return std::make_unique<EdidPage>(p.services(), p.serial, p.timers, p.context.files);
            },
    });
    visit(ProgramPage<MatrixPage, MatrixPageWidget>{
        .id = PageId::Matrix,
        .build =
            [](const PageParts& p, const PageWiring&) {
                return std::make_unique<MatrixPage>(p.services(), p.serial, p.timers);
            },
    });
    visit(ProgramPage<FirmwarePage, FirmwarePageWidget>{
        .id = PageId::Firmware,
        .build =
            [](const PageParts& p, const PageWiring& w) {
                auto page = std::make_unique<FirmwarePage>(p.services(), p.serial, p.timers, p.context.files);
                if (!w.options.scrambleKey.empty()) page->setKeyText(w.options.scrambleKey);
                return page;
            },
    });
}

// The page set's entries for the program's pages; `logic` must outlive the set.
PageSet::Entries programPages(MainWindowLogic& logic, const ProgramOptions& options = {});

}  // namespace tessaroute
