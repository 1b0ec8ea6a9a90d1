#pragma once

#include "page/Files.h"

namespace tessaroute {

// Whole-file reads and atomic writes (QSaveFile) on Qt Core alone. Without a window there is no
// one to choose a file: the choosers answer "cancelled".
class QtFileStore : public Files {
  public:
    void chooseFileToOpen(const std::string& filter, Answer answer) override;
    void choosePathToSave(const std::string& filter, Answer answer) override;
    std::optional<Bytes> read(const std::string& path) override;
    bool write(const std::string& path, ByteView bytes) override;
};

}  // namespace tessaroute
