#pragma once

#include <QPointer>
#include <QWidget>

#include "page/Files.h"

namespace tessaroute {

// Files on Qt: window-modal file dialogs opened with open(), so the event loop keeps running and
// the answer arrives once the dialog closes; whole-file reads and atomic writes (QSaveFile).
class QtFiles : public Files {
  public:
    explicit QtFiles(QWidget* dialogParent = nullptr) : dialogParent_(dialogParent) {}
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    void chooseFileToOpen(const std::string& filter, Answer answer) override;
    void choosePathToSave(const std::string& filter, Answer answer) override;
    std::optional<Bytes> read(const std::string& path) override;
    bool write(const std::string& path, ByteView bytes) override;

  private:
    void choose(bool save, const std::string& filter, Answer answer);

    QPointer<QWidget> dialogParent_;
};

}  // namespace tessaroute
