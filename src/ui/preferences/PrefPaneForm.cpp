/*
 * Gives a preferences pane its column layout with fixed margins and spacing, and returns it with a
 * form that has no parent until the caller adds it to the column.
 */
#include "ui/preferences/PrefPaneForm.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace pelorin {

PrefPaneForm makePrefPaneForm(QWidget* pane) {
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(28, 22, 28, 24);
    column->setSpacing(10);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return {column, form};
}

}  // namespace pelorin
