#pragma once

#include <functional>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {
class EdidPage;
class MainWindowLogic;
class PageSet;
class Settings;
}  // namespace tessaroute

namespace tessaroute::backup {

// What this program downloaded to which input of which matrix. The matrix reports a downloaded
// EDID only as "User define", so the bytes are kept in the settings beside the matrix's names,
// under the same key: "names/mac-0011aabbccdd/edid3" holds the hex of what input 3 was given.
// A download confirmed keeps its bytes; any other EDID confirmed for an input forgets them.
class EdidDownloads {
  public:
    // `matrixKey`: the names key of the matrix the link reaches now, empty when none.
    EdidDownloads(Settings& settings, std::function<std::string()> matrixKey);

    // Hears every outcome of `logic`'s pages from now on (it must outlive them).
    void attach(MainWindowLogic& logic, PageSet& pages);

    // What the program downloaded to input 1..8 of the matrix reached now; empty when nothing.
    Bytes downloadedTo(int input) const;
    // Kept by a restore's download too.
    void remember(int input, ByteView bytes);
    void forget(int input);

    static std::string key(const std::string& matrixKey, int input);

  private:
    Settings& settings_;
    std::function<std::string()> matrixKey_;
};

}  // namespace tessaroute::backup
