/*
 * Lays out what the update windows have in common: the icon on the left and a column on the right.
 * The caller adds its own rows to the column and calls addButtons last, because the button row
 * goes to the column's end.
 */
#include "ui/updates/UpdateWindowFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

UpdateWindowFrame UpdateWindowFrame::create(QWidget* window, int spacing) {
    UpdateWindowFrame frame;
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(20, 20, 20, 16);
    row->setSpacing(16);
    frame.imageView = new QLabel(window);
    frame.imageView->setObjectName("imageView");
    frame.imageView->setFixedSize(64, 64);
    row->addWidget(frame.imageView, 0, Qt::AlignTop);
    frame.column = new QVBoxLayout;
    frame.column->setSpacing(spacing);
    // The column is made without a parent; adding it here hands its ownership to the row.
    row->addLayout(frame.column, 1);
    return frame;
}

UpdateWindowFrame::Buttons UpdateWindowFrame::addButtons(const QString& secondaryText, const char* secondaryName,
                                                         const QString& primaryText, const char* primaryName) const {
    // The frame keeps no pointer to the window and finds it as the icon's parent, so it has to
    // come from create.
    QWidget* window = imageView->parentWidget();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Buttons made;
    made.secondary = new QPushButton(secondaryText, window);
    made.secondary->setObjectName(secondaryName);
    made.primary = new QPushButton(primaryText, window);
    made.primary->setObjectName(primaryName);
    // In a dialog, Enter would press this button.
    made.primary->setDefault(true);
    buttons->addWidget(made.secondary);
    buttons->addWidget(made.primary);
    column->addLayout(buttons);
    return made;
}

}  // namespace pelorin
