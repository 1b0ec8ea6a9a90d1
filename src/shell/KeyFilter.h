#pragma once

#include <QObject>

namespace tessaroute {

// Installed on the application: Enter, Return, Escape and Space never reach a control, so no window
// of the program can be confirmed, cancelled or clicked from the keyboard. Editable text fields are
// the exception; they get those keys as typing, and what they pass on to their window is swallowed
// there. The file chooser, the platform's own dialog, keeps its keys.
class KeyFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    static bool isSwallowedKey(int key);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tessaroute
