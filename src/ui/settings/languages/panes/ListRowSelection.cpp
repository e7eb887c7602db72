/*
 * Changes a list's selection from code without setting off the page's own handler.
 */
#include "ui/settings/languages/panes/ListRowSelection.h"

#include <QItemSelectionModel>

#include "ui/kit/StaticListModel.h"
#include "ui/kit/StaticListTableView.h"

namespace pelorin::ListRowSelection {

void show(StaticListTableView* table, StaticListModel* model, std::optional<int> row, bool& ignoreSelection) {
    // Selection signals arrive synchronously, before the flag is lowered, so it must be the
    // caller's own variable.
    ignoreSelection = true;
    if (row)
        table->selectionModel()->setCurrentIndex(model->index(*row, 0), QItemSelectionModel::ClearAndSelect);
    else
        table->clearSelection();
    ignoreSelection = false;
    table->fitHeight();
}

}  // namespace pelorin::ListRowSelection
