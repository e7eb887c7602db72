#pragma once
// The skipped-folders list of the General pane: one stored string whose
// entries are separated by "," (the project's skippedFoldersString, or the
// user default of that name for new projects). Loading sorts the entries
// (Z before A, by their letters and digits) and drops blank ones; every
// finished edit and every removal saves the whole list in display order.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace pelorin {

class StaticListModel;
class StaticListTableView;

class PSSkippedItemsTableController : public QObject {
    Q_OBJECT
public:
    // `save` receives the joined string after each edit.
    PSSkippedItemsTableController(StaticListTableView* tableView, std::function<void(const std::string&)> save,
                                  QObject* parent = nullptr);

    void reloadWithRawSkippedItemsString(const std::string& raw);
    StaticListTableView* tableView() const { return table_; }

    // The entries of a stored string, in the order the table shows them.
    static QStringList parse(const std::string& raw);
    static std::string join(const QStringList& entries);

private:
    StaticListTableView* table_;
    StaticListModel* model_;
    std::function<void(const std::string&)> save_;
};

}  // namespace pelorin
