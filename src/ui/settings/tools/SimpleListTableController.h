#pragma once
// Runs a short editable list of strings (a StaticListTableView with its
// StaticListModel) over an array held at one key of a settings target: the
// list shows the array, and every finished edit, addition or removal
// writes the whole array back. An array stored there by another hand (the
// configuration file read again) is shown anew, so that the next edit does
// not write the old list over it.
#include <memory>
#include <string>

#include <QObject>

#include "platform/Subscription.h"
#include "platform/Value.h"

namespace pelorin {

class BindingSource;
class SettingsBindingTarget;
class StaticListModel;
class StaticListTableView;

class SimpleListTableController : public QObject {
    Q_OBJECT
public:
    // The table and its model are made as children of `parent`.
    SimpleListTableController(QWidget* parent, const QString& objectName, const QString& placeholder);
    ~SimpleListTableController() override;

    StaticListTableView* tableView() const { return table_; }
    StaticListModel* model() const { return model_; }

    // Shows the array at `key` of `target` (none: an empty list that writes
    // nowhere).
    void reload(std::shared_ptr<SettingsBindingTarget> target, std::string key);
    // Writes the shown entries to the target.
    void pushTableDataToTruthSource();

private:
    StaticListTableView* table_ = nullptr;
    StaticListModel* model_ = nullptr;
    void storedValueChanged();

    std::shared_ptr<SettingsBindingTarget> target_;
    std::string key_;
    // What the list shows, as stored (loaded or written by it).
    Value shown_;
    std::unique_ptr<BindingSource> source_;
    Subscription observation_;
};

}  // namespace pelorin
