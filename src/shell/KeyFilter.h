#pragma once

#include <QObject>

namespace tessaroute {

// Installed on the application: Enter, Return and Escape never reach a control of a page or of a
// page's popup, so none is confirmed or cancelled from the keyboard, and Space only presses the
// button, check box or page tab the keyboard is on. Editable text fields get all four as typing;
// what they pass on to their window is swallowed there. A popup list (the window's menu, a list's
// drop-down) and the About box take Enter and Escape as usual, so the program can be used
// without a mouse. The file chooser, the platform's own dialog, keeps its keys.
class KeyFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    static bool isSwallowedKey(int key);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tessaroute
