#pragma once
// The outline of the settings category list, drawn with the palette: a flat
// background, group headings, and a rounded selection that stops 15 points
// short of the right edge (the accent colour while the outline has the
// focus in the active window, else the unemphasised colour, with the text
// in the matching palette colour). Reloading re-expands every group whose
// item says it is expanded.
//
// SettingsIndexModel shows a list of PSIndexTableItem (the list's active
// outline): only categories can be selected, only groups have children.
#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <memory>
#include <vector>

namespace pelorin {

class PSIndexTableItem;

class SettingsIndexModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Items = std::vector<std::unique_ptr<PSIndexTableItem>>;
    explicit SettingsIndexModel(QObject* parent = nullptr);

    // Shows `items` (none: no rows); the caller keeps them.
    void setItems(Items* items);
    Items* items() const { return items_; }
    static PSIndexTableItem* itemAt(const QModelIndex& index);
    QModelIndex indexOf(PSIndexTableItem* item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Items* items_ = nullptr;
};

class SettingsIndexOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit SettingsIndexOutlineView(QWidget* parent = nullptr);
    // Resets the model's rows, then expands the groups marked expanded.
    void reloadData();
    // Whether the selection shows in the accent colour.
    bool isEmphasized() const;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void changeEvent(QEvent* event) override;
};

// Paints the rows of the outline.
class SettingsIndexOutlineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SettingsIndexOutlineRowDelegate(SettingsIndexOutlineView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The selection's rectangle in a row `row` (15 points short at the right).
    static QRectF selectionRect(const QRect& row);

private:
    SettingsIndexOutlineView* view_;
};

}  // namespace pelorin
