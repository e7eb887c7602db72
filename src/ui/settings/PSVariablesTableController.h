#pragma once
// The environment-variables table of the General pane: a name column and a
// value column, and below the entries the add row. Names go through the
// name rule as they are stored, values lose ":::" and ",,,"; every finished
// edit and every removal saves the whole list (sorted by name, see
// EnvironmentVariableItem). The table keeps the order rows were added in
// until the pane loads again.
#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "ui/settings/EnvironmentVariableItem.h"

namespace pelorin {

class StaticListTableView;

class PSVariablesTableController : public QAbstractTableModel {
    Q_OBJECT
public:
    // `save` receives the stored list after each edit; `nodeEnvEdited` is
    // called after an edit of a NODE_ENV row.
    PSVariablesTableController(StaticListTableView* tableView,
                               std::function<void(const std::vector<std::string>&)> save,
                               std::function<void()> nodeEnvEdited, QObject* parent = nullptr);

    void reloadWithRawVariableStrings(const std::vector<std::string>& raw);
    const std::vector<EnvironmentVariableItem>& items() const { return items_; }
    StaticListTableView* tableView() const { return table_; }
    std::vector<std::string> stringifiedVariables() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void add();
    void remove(int row);
    void save();

    StaticListTableView* table_;
    std::vector<EnvironmentVariableItem> items_;
    std::function<void(const std::vector<std::string>&)> save_;
    std::function<void()> nodeEnvEdited_;
};

}  // namespace pelorin
