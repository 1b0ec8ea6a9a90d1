#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/Bytes.h"

namespace tessaroute {
class EdidPage;
class MainWindowLogic;
class PageSet;
class Settings;
}  // namespace tessaroute

namespace tessaroute::backup {

// What was last downloaded from here to one input.
struct EdidDownload {
    Bytes bytes;
    std::string file;  // the file's name without its folder; empty when not known
    std::string when;  // local date and time, "2026-12-26 04:05"; empty when not known
};

// What this program downloaded to which input of which matrix. The matrix reports a downloaded
// EDID only as "User define", so the bytes are kept in the settings beside the matrix's names,
// under the same key: "names/mac-0011aabbccdd/edid3" holds the hex of what input 3 was given,
// "edid3-file" and "edid3-date" where it came from and when. A download confirmed keeps them;
// any other EDID confirmed for an input, or read back as anything but "User define", forgets them.
class EdidDownloads {
  public:
    // `matrixKey`: the names key of the matrix the link reaches now, empty when none. `now`: the
    // local date and time as a download is kept; without it none is kept.
    EdidDownloads(Settings& settings, std::function<std::string()> matrixKey,
                  std::function<std::string()> now = {});

    // Hears every outcome of `logic`'s pages from now on (it must outlive them).
    void attach(MainWindowLogic& logic, PageSet& pages);

    // What the program downloaded to input 1..8 of the matrix reached now; empty when nothing.
    Bytes downloadedTo(int input) const;
    std::optional<EdidDownload> lastDownload(int input) const;
    // Kept by a restore's download too; `path`: where the bytes came from.
    void remember(int input, ByteView bytes, const std::string& path = {});
    void forget(int input);
    // Heard after every change of what is kept.
    void onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

    static std::string key(const std::string& matrixKey, int input);

  private:
    void tell();

    Settings& settings_;
    std::function<std::string()> matrixKey_;
    std::function<std::string()> now_;
    std::vector<std::function<void()>> listeners_;
};

// "SONY TV 1920x1080, from sony.bin, 2026-12-26 04:05": what the status list says beside
// "User define".
std::string describeDownload(const EdidDownload& download);

}  // namespace tessaroute::backup
