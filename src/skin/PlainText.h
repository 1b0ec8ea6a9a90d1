#pragma once

#include <QString>

namespace tessaroute::skin {

// Qt shows a tooltip that looks like markup as markup, and markup may name files to load: a name
// "<img src=/dev/zero>" from a names file would be read at the first hover, and a FIFO there would
// block for good. Text that may come from outside goes through here to be shown as written.
QString plainToolTip(const QString& text);

}  // namespace tessaroute::skin
