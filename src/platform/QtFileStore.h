#pragma once

#include "page/Files.h"

namespace tessaroute {

// Bounded, non-blocking reads and atomic writes (QSaveFile) on Qt Core alone. Without a window there is no
// one to choose a file: the choosers answer "cancelled".
class QtFileStore : public Files {
  public:
    void chooseFileToOpen(const std::string& filter, Answer answer) override;
    void choosePathToSave(const std::string& filter, Answer answer) override;
    FileRead read(const std::string& path, std::size_t maxBytes) override;
    bool write(const std::string& path, ByteView bytes) override;
};

}  // namespace tessaroute
