#pragma once
// How well the texts of a window read: each text a widget shows (a label,
// a button, a field, a tab, a visible row of a list) is found in a picture
// of its window, and the colour that stands out most from the ground
// there is compared with the ground as the usual contrast ratio of
// relative luminances, (L1 + 0.05) / (L2 + 0.05), from 1 (invisible) to 21
// (black on white). Text that reads needs 4.5.
//
// The ratio measured is the best the text's pixels reach: a text drawn in
// too light a colour can never reach 4.5, while a border or an icon in the
// same place can make a weak text look better than it is, never worse.
// Disabled controls and empty texts are left out, and so are texts that an
// edge (of a list, a scrolled page or the window) cuts off above or below.
//
// Parts of controls need 3: a scroll bar's thumb against its track (the
// commonest colour of each), the box of a check box or radio button, the
// edge of a text field and of a tool bar's chosen tab (its most distinct
// colour against the commonest colour around it), and the first selected
// row a list shows (its commonest colour against the list's). A menu's
// items are texts like any other. A list whose delegate paints its texts
// itself (PaintedTexts) has each of them measured on its own.
#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

class QWidget;

namespace pelorin {

class TextContrast {
public:
    static constexpr double readable = 4.5;
    static constexpr double distinctPart = 3;

    struct Sample {
        std::string window;      // the window's object name
        std::string objectName;  // the widget's (or its nearest named ancestor's)
        std::string className;
        std::string text;        // what it shows (a row's or tab's text)
        QRect rect;              // where it was measured, in the window's points
        QColor ground;           // the commonest colour there
        QColor ink;              // the colour that stands out most from it
        double ratio = 1;
        double needed = readable;  // the least ratio that reads
    };

    // The relative luminance of an sRGB colour, 0 (black) to 1 (white).
    static double luminance(const QColor& colour);
    static double ratio(const QColor& a, const QColor& b);

    // The ground and ink of an area of a picture (in its pixels).
    static Sample measure(const QImage& image, const QRect& area);

    // Every text shown in `window`, measured in one picture of it.
    static std::vector<Sample> measureWindow(QWidget& window);
};

}  // namespace pelorin
