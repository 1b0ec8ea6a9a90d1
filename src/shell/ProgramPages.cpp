#include "shell/ProgramPages.h"

#include "edid/EdidPage.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "page/PlaceholderPage.h"
#include "shell/MainWindowLogic.h"

namespace tessaroute {

PageSet::Entries programPages(MainWindowLogic& logic) {
    return {
        {PageId::General,
         [&logic](const PageParts& p) -> std::unique_ptr<Page> {
             auto page = std::make_unique<GeneralPage>(p.services(), p.serial, p.timers, p.context.portProbe,
                                                       p.context.discovery);
             logic.setGeneral(page.get());
             return page;
         }},
        {PageId::Edid,
         [](const PageParts& p) -> std::unique_ptr<Page> {
             return std::make_unique<EdidPage>(p.services(), p.serial, p.timers, p.context.files);
         }},
        {PageId::Matrix,
         [](const PageParts& p) -> std::unique_ptr<Page> {
             return std::make_unique<MatrixPage>(p.services(), p.serial, p.timers);
         }},
        {PageId::Firmware,
         [](const PageParts& p) -> std::unique_ptr<Page> {
             return std::make_unique<PlaceholderPage>(p.services(), p.serial, p.timers);
         }},
    };
}

}  // namespace tessaroute
