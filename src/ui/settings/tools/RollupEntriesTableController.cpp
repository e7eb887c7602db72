/*
 * Qt table model that edits a list of two-field entries kept as an array under one settings key,
 * with entries_ as the working copy. reload binds it to a target and key, loads the array and
 * observes the key. Edits through setData and removeEntry change entries_ and then call save,
 * which writes the whole array. shown_ holds the value last loaded or written, so
 * storedValueChanged can tell the list's own writes from others and reloads only for the others.
 * Without a target or key the rows can still be edited, but nothing is stored.
 */
#include "ui/settings/tools/RollupEntriesTableController.h"

#include <QWidget>

#include "ui/kit/BindingSource.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

RollupEntriesTableController::RollupEntriesTableController(QWidget* parent, const QString& objectName, Texts texts)
    : QAbstractTableModel(parent), texts_(texts) {
    table_ = new StaticListTableView(parent);
    table_->setObjectName(objectName);
    table_->setModel(this);
    connect(table_, &StaticListTableView::addItemClicked, this, [this] { addEntry(); });
    connect(table_, &StaticListTableView::removeItemClicked, this, [this](int row) { removeEntry(row); });
}

RollupEntriesTableController::~RollupEntriesTableController() = default;

// Both parameters are taken by value, so storedValueChanged can pass target_ and key_ themselves
// and the moves below do not empty what is being read.
void RollupEntriesTableController::reload(std::shared_ptr<SettingsBindingTarget> target, std::string key) {
    observation_.cancel();
    source_.reset();
    target_ = std::move(target);
    key_ = std::move(key);
    if (target_ && !key_.empty()) {
        source_ = target_->source(key_);
        // Looked at on a later turn: the change may come on another thread
        // (user defaults) or from inside a write of this list.
        observation_ = source_->observe([this] {
            QMetaObject::invokeMethod(
                this, [this] { storedValueChanged(); }, Qt::QueuedConnection);
        });
    }
    std::vector<std::string> stored;
    const Value value = target_ ? target_->value(key_) : Value();
    shown_ = value;
    if (const Value::Array* array = value.arrayPtr()) {
        for (const Value& v : *array) {
            if (!v.isString()) {
                stored.clear();  // not a list of strings: an empty list
                break;
            }
            stored.push_back(*v.stringPtr());
        }
    }
    beginResetModel();
    entries_ = rollupEntriesFromStrings(stored);
    endResetModel();
    table_->fitHeight();
}

void RollupEntriesTableController::addEntry() {
    table_->finishPendingEdit();
    // The view shows one row more than entries_ holds, and a new entry takes the index of that
    // extra row. With two entries, row is 2 and rowCount goes from 3 to 4.
    const int row = static_cast<int>(entries_.size());
    beginInsertRows({}, row, row);
    entries_.push_back(RollupEntry::fromRawString(texts_.newEntry));
    endInsertRows();
    table_->fitHeight();
    table_->editRow(row);
}

void RollupEntriesTableController::removeEntry(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    table_->finishPendingEdit();
    beginRemoveRows({}, row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
    table_->fitHeight();
    save();
}

void RollupEntriesTableController::save() {
    if (!target_ || key_.empty()) return;
    Value::Array array;
    // Only the stored array is sorted. entries_ keeps the order on screen until the next reload,
    // so row numbers stay valid after an edit.
    for (const std::string& s : stringifyRollupEntries(entries_)) array.emplace_back(s);
    // Copied before the array is moved into setValue. The observer's queued check then finds the
    // stored value equal to shown_ and leaves the table alone.
    shown_ = Value(array);
    target_->setValue(key_, Value(std::move(array)));
}

void RollupEntriesTableController::storedValueChanged() {
    if (!target_ || key_.empty() || target_->value(key_) == shown_) return;
    reload(target_, key_);
}

int RollupEntriesTableController::rowCount(const QModelIndex& parent) const {
    // The extra last row has no entry behind it: data returns nothing for it, and flags leaves it
    // enabled but neither selectable nor editable.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size()) + 1;
}

int RollupEntriesTableController::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant RollupEntriesTableController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const RollupEntry& e = entries_[index.row()];
    return QString::fromStdString(index.column() == 0 ? e.first : e.second);
}

bool RollupEntriesTableController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= static_cast<int>(entries_.size())) return false;
    const std::string text = value.toString().trimmed().toStdString();
    RollupEntry& e = entries_[index.row()];
    if (index.column() == 0) {
        // An emptied name keeps the one it had.
        if (!text.empty()) e.setFirst(text);
    } else {
        e.second = text;
    }
    emit dataChanged(index, index);
    save();
    return true;
}

Qt::ItemFlags RollupEntriesTableController::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (index.row() >= static_cast<int>(entries_.size())) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant RollupEntriesTableController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString(section == 0 ? texts_.firstTitle : texts_.secondTitle);
}

}  // namespace pelorin
