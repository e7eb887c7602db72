#pragma once
// Puts a language page's list in step with what the page shows: the row
// selected (or none), set while the page ignores selection changes so that
// it is not taken as the user's choice, and the list fitted to its rows.
#include <optional>

namespace pelorin {
class StaticListModel;
class StaticListTableView;
}  // namespace pelorin

namespace pelorin::ListRowSelection {

void show(StaticListTableView* table, StaticListModel* model, std::optional<int> row, bool& ignoreSelection);

}  // namespace pelorin::ListRowSelection
