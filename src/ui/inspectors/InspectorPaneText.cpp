/*
 * Builds the panes' labels through one helper, make(), which sets format, wrapping and font; the
 * three public functions differ in size, weight, wrapping and colour.
 */
#include "ui/inspectors/InspectorPaneText.h"

#include <QLabel>

#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

QLabel* make(const char* name, QWidget* parent, int pixels, bool bold, bool wraps) {
    auto* label = new QLabel(parent);
    // A null name leaves the object name unset, as caption() does.
    if (name) label->setObjectName(name);
    // Plain text keeps markup characters in a string visible instead of interpreting them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

QLabel* InspectorPaneText::title(const char* name, QWidget* parent) {
    return make(name, parent, 15, true, true);
}

QLabel* InspectorPaneText::detail(const char* name, QWidget* parent) {
    QLabel* label = make(name, parent, 12, false, true);
    // Passes a pointer to the palette member, not a colour read at this moment.
    LookFollower::paint(label, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    return label;
}

QLabel* InspectorPaneText::caption(const QString& text, QWidget* parent) {
    QLabel* label = make(nullptr, parent, 12, true, false);
    label->setText(text);
    return label;
}

}  // namespace pelorin
