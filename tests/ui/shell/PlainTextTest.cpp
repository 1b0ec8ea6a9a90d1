#include <gtest/gtest.h>

#include <QTextDocument>

#include "skin/PlainText.h"

namespace tessaroute {
namespace {

// A tooltip reads as the text it was given: plain text stays as it is, and text Qt would take for
// markup is escaped so that it names nothing to load and shows every character and line break.
TEST(PlainToolTip, ShowsTheTextAsWritten) {
    struct Case {
        const char* text;
        bool changed;
    };
    const Case kCases[] = {
        {"Laptop", false},
        {"IN3: Laptop\nLast downloaded from here: edid.bin", false},
        {"a < b & c > d", true},  // Qt takes "< b & c >" for a bold tag
        {"i1 <img src=/dev/zero>", true},
        {"<b>Projector</b>\nsecond  line", true},
        {"/tmp/<img src=x>/edid.bin\n\nGSM0001", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QString tip = skin::plainToolTip(text);
        EXPECT_EQ(tip != text, c.changed);
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText(), text);
        EXPECT_FALSE(shown.toHtml().contains(QStringLiteral("<img"))) << "nothing to load";
    }
}

}  // namespace
}  // namespace tessaroute
