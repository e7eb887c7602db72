/*
 * Builds a Qt folder chooser with an extra field for the output name. The dialog's own name and
 * type widgets are hidden, the new label and field take their place in its grid, and finally the
 * whole grid moves down a row for a message. All this leans on the dialog's layout and the object
 * names of its inner widgets. The new field is found again by its own object name.
 */
#include "ui/kit/OutputLocationPanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace pelorin {

namespace {

// The line above the folders that says what the panel is for: every row of
// the panel's grid moves down by one to make room.
void addMessage(QFileDialog& panel, QGridLayout& grid) {
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> items;
    // Items are taken from the end, so the indexes still to be visited do not shift. Each position
    // is read before takeAt, which removes the item from the grid.
    for (int i = grid.count() - 1; i >= 0; --i) {
        Placed p{nullptr, 0, 0, 0, 0};
        grid.getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid.takeAt(i);
        if (p.item) items.push_back(p);
    }
    const int columns = std::max(1, grid.columnCount());
    // Walking the list backwards restores the original order. An item from row 2 lands in row 3,
    // and row 0 is left free.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        grid.addItem(it->item, it->row + 1, it->column, it->rowSpan, it->columnSpan);
    auto* message = new QLabel(OutputLocationPanel::message, &panel);
    message->setObjectName(OutputLocationPanel::messageName);
    grid.addWidget(message, 0, 0, 1, columns);
}

}  // namespace

QFileDialog* OutputLocationPanel::make(QWidget* parent, const QString& startFolder, const QString& name) {
    auto* panel = new QFileDialog(parent ? parent->window() : nullptr, "Choose an Output Location", startFolder);
    panel->setObjectName(objectName);
    // A native dialog would give the code below no Qt layout or child widgets to rearrange.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setFilter(panel->filter() | QDir::Hidden);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, "Select");
    // The name field is a child of the panel and goes with it, so its text must be read before the
    // panel is deleted.
    panel->setAttribute(Qt::WA_DeleteOnClose);

    auto* field = new QLineEdit(panel);
    field->setObjectName(nameFieldName);
    field->setPlaceholderText("Output file name (\"*\" is the input name)");
    field->setText(name);
    auto* label = new QLabel("Output name:", panel);
    label->setBuddy(field);
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    // The panel's own name row names the folder selected; ours takes its place.
    int row = grid ? grid->rowCount() : 0;
    int column = 0;
    for (const char* own : {"fileNameLabel", "fileNameEdit", "fileTypeLabel", "fileTypeCombo"})
        if (auto* widget = panel->findChild<QWidget*>(own)) {
            // Hidden rather than deleted, because QFileDialog goes on using these widgets itself.
            widget->hide();
            widget->setFocusPolicy(Qt::NoFocus);
            if (grid && QString(own) == "fileNameLabel")
                if (const int index = grid->indexOf(widget); index >= 0) {
                    int rowSpan = 0, columnSpan = 0;
                    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
                }
        }
    if (grid) {
        // The field takes the column of the name field it replaces: the
        // column right of it holds the Select and Cancel buttons.
        int fieldColumns = 1;
        if (auto* own = panel->findChild<QWidget*>("fileNameEdit"))
            if (const int index = grid->indexOf(own); index >= 0) {
                int r = 0, c = 0, rowSpan = 0;
                grid->getItemPosition(index, &r, &c, &rowSpan, &fieldColumns);
            }
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, std::max(1, fieldColumns));
        // Done last, so that the new label and field move down with the rest.
        addMessage(*panel, *grid);
    }
    return panel;
}

QLineEdit* OutputLocationPanel::nameField(const QFileDialog& panel) {
    return panel.findChild<QLineEdit*>(nameFieldName);
}

}  // namespace pelorin
