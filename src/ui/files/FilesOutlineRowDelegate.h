#pragma once
// Paints a row of the files outline: the icon as a silhouette tinted from
// the palette and the name, both coloured by selection, focus and whether
// the row is dimmed. Main thread.
#include <QStyledItemDelegate>

namespace pelorin {

struct Palette;

class FilesOutlineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int rowHeight = 22;

    struct RowColors {
        QColor text;
        QColor icon;
        double iconOpacity = 1.0;
    };
    // The colours of a row: selected (emphasized when its view has focus in
    // the active window) or not, folder or file, dimmed or not.
    static RowColors colors(const Palette& palette, bool selected, bool emphasized, bool folder, bool dimmed);

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pelorin
