#pragma once
// Colours of a widget that come from the application palette and change
// with it: applied now and again whenever the application's look changes
// (light to dark and back), for as long as the widget lives. A widget
// that set its colours once, when it was made, would keep the look the
// application had then.
#include <QPalette>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

#include "ui/kit/Palette.h"

class QWidget;

namespace pelorin {

class LookFollower {
public:
    using Field = QColor Palette::*;
    using Role = std::pair<QPalette::ColorRole, Field>;

    // Paints these roles of the widget's palette (every colour group)
    // with these fields of the application palette.
    static void paint(QWidget* widget, std::initializer_list<Role> roles);
    // Runs `apply` now and after every change of look.
    static void follow(QWidget* widget, std::function<void()> apply);
    // The widget's style sheet, made from the palette in force.
    static void styleSheet(QWidget* widget, std::function<QString(const Palette&)> make);

    // A colour as a style sheet takes it.
    static QString css(const QColor& colour);
};

}  // namespace pelorin
