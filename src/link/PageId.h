#pragma once

#include <array>
#include <cstddef>

namespace tessaroute {

// The pages by what names them below the shell, which alone knows their classes
// (src/shell/ProgramPages.h builds them). Ids run from 1 without a gap.
enum class PageId { General = 1, Edid = 2, Matrix = 3, Firmware = 4 };

struct PageName {
    PageId id;
    const char* title;  // as the page's label along the caption strip shows it
    int takeOverTimer;  // the main window's timer id for the hand-over to the page
};

// Every page, in the order of the labels.
inline constexpr std::array<PageName, 4> kPageNames{{
    {PageId::General, "General", 1},
    {PageId::Edid, "EDID", 2},
    {PageId::Matrix, "Matrix", 4},
    {PageId::Firmware, "FW Upgrade", 3},
}};

inline constexpr std::size_t kPageCount = kPageNames.size();

inline constexpr std::array<PageId, kPageCount> kPageIds = [] {
    std::array<PageId, kPageCount> ids{};
    for (std::size_t i = 0; i < kPageCount; ++i) ids[i] = kPageNames[i].id;
    return ids;
}();

// Where a page's slot sits in arrays of kPageCount.
constexpr std::size_t pageIndex(PageId id) {
    return static_cast<std::size_t>(id) - 1;
}

static_assert([] {
    for (std::size_t i = 0; i < kPageCount; ++i)
        if (pageIndex(kPageNames[i].id) >= kPageCount) return false;
    return true;
}());

constexpr const char* pageTitle(PageId id) {
    for (const PageName& page : kPageNames)
        if (page.id == id) return page.title;
    return "";
}

}  // namespace tessaroute
