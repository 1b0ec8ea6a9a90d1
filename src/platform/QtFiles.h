#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/QtFileStore.h"

namespace tessaroute {

// Files on Qt: window-modal file dialogs opened with open(), so the event loop keeps running and
// the answer arrives once the dialog closes; whole-file reads and atomic writes (QSaveFile).
class QtFiles : public QtFileStore {
  public:
    explicit QtFiles(QWidget* dialogParent = nullptr) : dialogParent_(dialogParent) {}
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    void chooseFileToOpen(const std::string& filter, Answer answer) override;
    void choosePathToSave(const std::string& filter, Answer answer) override;

  private:
    void choose(bool save, const std::string& filter, Answer answer);

    QPointer<QWidget> dialogParent_;
};

}  // namespace tessaroute
