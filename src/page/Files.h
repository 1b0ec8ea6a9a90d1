#pragma once

#include <functional>
#include <optional>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

// The program's files: the choosers answer later, once the operator has chosen or cancelled, so
// no page waits in a nested event loop; reads and writes take whole files.
class Files {
  public:
    // The chosen path, or nothing when the operator cancelled.
    using Answer = std::function<void(std::optional<std::string> path)>;

    virtual ~Files() = default;
    // `filter` in the chooser's form, e.g. "EDID files (*.bin)".
    virtual void chooseFileToOpen(const std::string& filter, Answer answer) = 0;
    virtual void choosePathToSave(const std::string& filter, Answer answer) = 0;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<Bytes> read(const std::string& path) = 0;
    // Creates or replaces the file whole: a failed write leaves the old file as it was.
    virtual bool write(const std::string& path, ByteView bytes) = 0;
};

}  // namespace tessaroute
