#pragma once
// What the kit's drawn controls share: whether a control draws as in the
// main (active) window, and the font sizes they use, in points as on
// screen (one point, one logical pixel).
#include <QFont>
#include <QIcon>

class QWidget;

namespace pelorin {

class DrawnControl {
public:
    // A boolean property on a control or any widget above it that decides
    // the answer of isInMainWindow in place of the window's activation (the
    // gallery draws both looks side by side with it).
    static constexpr const char* mainWindowProperty = "drawsAsMainWindow";

    // Whether the control's window is the active window, unless the
    // property above says otherwise.
    static bool isInMainWindow(const QWidget* control);

    // The drawing resources/icons/<name>.svg as an icon (null when there is
    // none), for the icons of command and toggle buttons.
    static QIcon icon(const QString& name);

    // The system font at `pixelSize` points and `weight`.
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
};

}  // namespace pelorin
