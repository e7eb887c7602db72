#pragma once
// Paints the rows of the projects list: the pane's background, a rounded
// selection (the accent colour while the list has the focus, the muted
// selection colour otherwise), and the content. A group row shows its name
// in small capitals. A project row shows its icon, its name and the line
// under it (the item count and tools, "(Disabled)" or "(Missing on Disk)");
// a disabled project's icon and name are dimmed, a project whose folder is
// missing shows the missing icon, a framework the framework icon.
#include <QStyledItemDelegate>

namespace pelorin {

class ProjectsOutlineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // How far the icon and the name sit from the row's left edge.
    static constexpr int iconLeft = 20;
    static constexpr int iconSize = 28;
    static constexpr int textLeft = iconLeft + iconSize + 10;
    // The opacity of a disabled project's icon and name.
    static constexpr double disabledOpacity = 0.6;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pelorin
