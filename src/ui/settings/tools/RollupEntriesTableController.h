#pragma once
// One of the Rollup page's two-column lists (externals with their globals,
// or replacement targets with their replacements) over the array of stored
// strings at one key of a settings target. A new entry starts as a
// placeholder name with no second field and is stored once an edit of it
// ends; a removal and every finished edit store the whole list, sorted. A
// list stored there by another hand (the configuration file read again) is
// shown anew, so that the next edit does not write the old one over it.
#include <QAbstractTableModel>

#include <memory>
#include <string>
#include <vector>

#include "platform/Subscription.h"
#include "platform/Value.h"
#include "ui/settings/tools/RollupEntries.h"

namespace pelorin {

class BindingSource;
class SettingsBindingTarget;
class StaticListTableView;

class RollupEntriesTableController : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Texts {
        const char* firstTitle;   // "Module"
        const char* secondTitle;  // "Global"
        const char* newEntry;     // "NewExternalModule"
    };
    RollupEntriesTableController(QWidget* parent, const QString& objectName, Texts texts);
    ~RollupEntriesTableController() override;

    StaticListTableView* tableView() const { return table_; }
    const std::vector<RollupEntry>& entries() const { return entries_; }

    void reload(std::shared_ptr<SettingsBindingTarget> target, std::string key);
    void addEntry();
    void removeEntry(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void save();
    void storedValueChanged();

    Texts texts_;
    StaticListTableView* table_ = nullptr;
    std::vector<RollupEntry> entries_;
    std::shared_ptr<SettingsBindingTarget> target_;
    std::string key_;
    // What the list shows, as stored (loaded or written by it).
    Value shown_;
    std::unique_ptr<BindingSource> source_;
    Subscription observation_;
};

}  // namespace pelorin
