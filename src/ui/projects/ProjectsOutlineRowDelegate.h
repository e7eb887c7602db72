#pragma once
// Paints the rows of the projects list: the pane's background, a rounded
// selection (the accent colour while the list has the focus, the muted
// selection colour otherwise), and the content. A group row shows its name
// in small capitals. A project row shows its icon, its name and the line
// under it (the item count and tools, "(Disabled)" or "(Missing on Disk)");
// a disabled project's icon and name are dimmed, a project whose folder is
// missing shows the missing icon, a framework the framework icon. A
// project (not a framework) has an enable box at the left, which takes
// clicks only while the model is not busy. Names are edited in place.
#include <QStyledItemDelegate>

#include <functional>

namespace pelorin {

class ProjectsOutlineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // How far the icon and the name sit from the row's left edge.
    static constexpr int checkboxLeft = 13;
    static constexpr int checkboxSize = 14;
    static constexpr int iconLeft = 34;
    static constexpr int iconSize = 28;
    static constexpr int textLeft = iconLeft + iconSize + 8;
    // Group names start here.
    static constexpr int groupTextLeft = 20;
    // The opacity of a disabled project's icon and name.
    static constexpr double disabledOpacity = 0.6;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A click on a project's enable box (while it takes clicks).
    void setEnableToggled(std::function<void(const QModelIndex&)> toggled) { toggled_ = std::move(toggled); }
    // The enable box of a project row in `row` (the row's rectangle).
    static QRect checkboxRect(const QRect& row);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<void(const QModelIndex&)> toggled_;
};

}  // namespace pelorin
