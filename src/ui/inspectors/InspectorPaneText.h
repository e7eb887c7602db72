#pragma once
// The text styles of the inspector panes: a pane's title line, a line of
// detail (wrapping, in the secondary colour) and a field's caption.
#include <QString>

class QLabel;
class QWidget;

namespace pelorin {

struct InspectorPaneText {
    static QLabel* title(const char* name, QWidget* parent);
    static QLabel* detail(const char* name, QWidget* parent);
    static QLabel* caption(const QString& text, QWidget* parent);
};

}  // namespace pelorin
