/*
 * Holds the entries and shows them as a one-column table with one extra row at the end, the add
 * row, which has no stored text. Because that row's number equals the count of entries, code that
 * reads an entry by row must rule it out first. Changes are announced through Qt's model signals
 * so that views follow, while entriesEdited is a separate signal for edits and removals.
 */
#include "ui/kit/StaticListModel.h"

namespace pelorin {

StaticListModel::StaticListModel(QObject* parent) : QAbstractTableModel(parent) {}

void StaticListModel::setEntries(const QStringList& entries) {
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

void StaticListModel::setColumnTitle(const QString& title) {
    title_ = title;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int StaticListModel::addEntry() {
    const int row = static_cast<int>(entries_.size());
    // The new entry takes the add row's number and pushes the add row down: with 2 entries it
    // becomes row 2 and the add row is 3.
    beginInsertRows({}, row, row);
    entries_.append(placeholder_);
    endInsertRows();
    return row;
}

void StaticListModel::removeEntry(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return;
    const QString removed = entries_.at(row);
    QStringList kept;
    for (const QString& entry : entries_)
        if (entry.compare(removed, Qt::CaseInsensitive) != 0 && !entry.trimmed().isEmpty()) kept.append(entry);
    // One removal can take several scattered rows, so the whole list is reset instead of removing
    // rows one by one.
    setEntries(kept);
    emit entriesEdited();
}

int StaticListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size()) + 1;
}

int StaticListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant StaticListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || isAddRow(index.row())) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return entries_.at(index.row());
    return {};
}

bool StaticListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || isAddRow(index.row())) return false;
    const QString text = value.toString().trimmed();
    if (!text.isEmpty() && text != entries_.at(index.row())) {
        entries_[index.row()] = text;
        emit dataChanged(index, index);
    }
    // Sent even when the text was blank or unchanged, since the edit has still finished.
    emit entriesEdited();
    return true;
}

Qt::ItemFlags StaticListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isAddRow(index.row())) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant StaticListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) return title_;
    return {};
}

}  // namespace pelorin
