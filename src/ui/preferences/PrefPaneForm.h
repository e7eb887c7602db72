#pragma once
// The layout every preferences pane starts from: a column with the panes'
// margins, holding a form of right-aligned labels beside fields kept at
// their own size.
class QFormLayout;
class QVBoxLayout;
class QWidget;

namespace pelorin {

struct PrefPaneForm {
    QVBoxLayout* column;
    QFormLayout* form;  // not yet in the column
};

PrefPaneForm makePrefPaneForm(QWidget* pane);

}  // namespace pelorin
