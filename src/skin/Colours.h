#pragma once

#include <QColor>

namespace tessaroute::skin {

// The program's colour scheme.
struct Colours {
    static QColor background();  // window and page background
    static QColor captionText();
    static QColor selectedLabelText();
    static QColor selectedLabelBackground();
    static QColor unselectedLabelText();
    static QColor separatorOuter();
    static QColor separatorInner();
    static QColor connected();  // port line text when connected
    static QColor disconnected();
    static QColor frame();  // the one-pixel window frame
    static QColor popupBackground();
    static QColor popupText();
    static QColor keyboardFocus();  // the frame of the control the keyboard is on
    // `colour` faded halfway toward grey: a value read before the link was lost, still readable
    // but no longer taken for the present.
    static QColor stale(const QColor& colour);
};

}  // namespace tessaroute::skin
