/*
 * Turns the compile-time page list into the run-time entries of a page set.
 */
#include "shell/ProgramPages.h"

namespace tessaroute {

PageSet::Entries programPages(MainWindowLogic& logic, const ProgramOptions& options) {
    PageSet::Entries entries;
    visitProgramPages([&](const auto& page) {
        // Each entry carries its own copy of the options but only a reference to the logic.
        entries.push_back({page.id,
                           [build = page.build, wiring = PageWiring{logic, options}](const PageParts& parts)
                               -> std::unique_ptr<Page> { return build(parts, wiring); }});
    });
    return entries;
}

}  // namespace tessaroute
