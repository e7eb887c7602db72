#pragma once
// Runs a short editable list of strings (a StaticListTableView with its
// StaticListModel) over an array held at one key of a settings target: the
// list shows the array, and every finished edit, addition or removal
// writes the whole array back.
#include <memory>
#include <string>

#include <QObject>

namespace pelorin {

class SettingsBindingTarget;
class StaticListModel;
class StaticListTableView;

class SimpleListTableController : public QObject {
    Q_OBJECT
public:
    // The table and its model are made as children of `parent`.
    SimpleListTableController(QWidget* parent, const QString& objectName, const QString& placeholder);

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
    std::shared_ptr<SettingsBindingTarget> target_;
    std::string key_;
};

}  // namespace pelorin
