#pragma once
// A grid of like items (a set of check boxes, say) that takes as many
// equal columns as its width holds and wraps the rest onto further rows,
// so that no item is ever narrower than it asks to be: one column on a
// narrow page, up to `maximumColumns` on a wide one. Items run along the
// rows in the order they were added.
#include <QLayout>
#include <QList>

namespace pelorin {

class ColumnFlowLayout : public QLayout {
public:
    explicit ColumnFlowLayout(int maximumColumns, QWidget* parent = nullptr);
    ~ColumnFlowLayout() override;

    int maximumColumns() const { return maximumColumns_; }
    // The columns an area `width` wide shows.
    int columnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The widest and the tallest wish of the items shown.
    QSize cellSize() const;
    QList<QLayoutItem*> shownItems() const;
    // Lays the items out in `rect` (or only measures when `apply` is
    // false); returns the height used.
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int maximumColumns_;
    static constexpr int kHorizontalSpacing = 18;
    static constexpr int kVerticalSpacing = 4;
};

}  // namespace pelorin
