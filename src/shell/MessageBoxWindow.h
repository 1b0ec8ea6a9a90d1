#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "page/Popups.h"

class QWidget;

namespace tessaroute {

// Shows the standard OK message box that page logic asks for: window-modal, opened with open(),
// never exec(); OK closes the request.
class MessageBoxWindow : public QObject {
    Q_OBJECT
  public:
    MessageBoxWindow(MessageBoxState& state, QWidget* owner);
    ~MessageBoxWindow() override;

    // The open box, or nullptr.
    QMessageBox* box() const { return box_; }

  private:
    void sync();

    MessageBoxState& state_;
    QWidget* owner_;
    QPointer<QMessageBox> box_;
};

}  // namespace tessaroute
