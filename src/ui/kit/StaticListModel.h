#pragma once
// A short editable list of texts shown by a StaticListTableView: one row per
// entry and, as the last row, the add row. The rules of editing it:
// - adding appends the new-entry placeholder ("New Entry" unless set);
// - an edit stores its text trimmed of white space; an edit that leaves
//   nothing keeps the entry's previous text;
// - removing an entry removes every entry equal to it regardless of case,
//   and every blank entry, keeping the others in their order.
// entriesEdited() follows every finished edit and every removal (the
// moments the list is saved); an addition is saved when its edit ends.
#include <QAbstractTableModel>
#include <QStringList>

namespace pelorin {

class StaticListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StaticListModel(QObject* parent = nullptr);

    QStringList entries() const { return entries_; }
    void setEntries(const QStringList& entries);

    QString newEntryPlaceholder() const { return placeholder_; }
    void setNewEntryPlaceholder(const QString& placeholder) { placeholder_ = placeholder; }
    void setColumnTitle(const QString& title);

    // Appends the placeholder; returns its row.
    int addEntry();
    // Removes the entry at `row` as described above (nothing for the add row).
    void removeEntry(int row);
    bool isAddRow(int row) const { return row == static_cast<int>(entries_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void entriesEdited();

private:
    QStringList entries_;
    QString placeholder_ = QStringLiteral("New Entry");
    QString title_;
};

}  // namespace pelorin
