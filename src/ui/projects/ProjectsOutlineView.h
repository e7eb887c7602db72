#pragma once
// The projects list's tree view: rows paint themselves through the
// delegate over the whole width (no branch marks, no indentation), group
// rows 27 points high and project rows 48, and groups open and close only
// from code, never by a click. A group row is never selected; a click on
// the empty space below the rows keeps the selection unless the list has
// no more than two rows. Main thread.
#include <QTreeView>

namespace pelorin {

class ProjectsOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit ProjectsOutlineView(QWidget* parent = nullptr);

    static constexpr int groupRowHeight = 27;
    static constexpr int projectRowHeight = 48;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
