#include "ui/kit/OutputLocationPanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace pelorin {

QFileDialog* OutputLocationPanel::make(QWidget* parent, const QString& startFolder, const QString& name) {
    auto* panel = new QFileDialog(parent ? parent->window() : nullptr, "Choose an Output Location", startFolder);
    panel->setObjectName(objectName);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setFilter(panel->filter() | QDir::Hidden);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, "Select");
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
            widget->hide();
            widget->setFocusPolicy(Qt::NoFocus);
            if (grid && QString(own) == "fileNameLabel")
                if (const int index = grid->indexOf(widget); index >= 0) {
                    int rowSpan = 0, columnSpan = 0;
                    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
                }
        }
    if (grid) {
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, grid->columnCount() - column - 1);
    }
    return panel;
}

QLineEdit* OutputLocationPanel::nameField(const QFileDialog& panel) {
    return panel.findChild<QLineEdit*>(nameFieldName);
}

}  // namespace pelorin
