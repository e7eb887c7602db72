/*
 * Draws the whole row without the base class's paint: selection ground, tinted icon, then the
 * name. Model roles and the style option are reduced to a few booleans, which colors turns into a
 * colour set without touching the painter. The row height is fixed here too, and icons are cached
 * from their first use.
 */
#include "ui/files/FilesOutlineRowDelegate.h"

#include <QHash>
#include <QPainter>

#include "ui/files/FilesTreeItemModel.h"
#include "ui/kit/KitImage.h"
#include "ui/kit/OneLineText.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// The four listing icons, read once.
const KitImage& listingIcon(const QString& name) {
    // The returned reference points into this hash, and a later insert can move its entries, so
    // use it at once and do not keep it.
    static QHash<QString, KitImage> icons;
    auto it = icons.find(name);
    if (it == icons.end()) it = icons.insert(name, KitImage::named(name));
    return *it;
}

}  // namespace

FilesOutlineRowDelegate::RowColors FilesOutlineRowDelegate::colors(const Palette& palette, bool selected,
                                                                   bool emphasized, bool folder,
                                                                   bool dimmed) {
    if (selected) {
        // Selected, a skipped item's text reads as any other's; its icon
        // stays faint.
        const QColor c = emphasized ? palette.emphasizedSelectionTextColor : palette.primaryLabelColor;
        // Text and icon share one colour here, so folder has no effect and a dimmed row differs
        // only in its icon's opacity of 0.6.
        return {c, c, dimmed ? 0.6 : 1.0};
    }
    // A skipped item's text: the secondary grey, as readable on the list's
    // own ground.
    return {dimmed ? Palette::readableOn(palette.secondaryLabelColor, palette.controlBackgroundColor)
                   : palette.primaryLabelColor,
            folder ? palette.secondaryLabelColor : palette.tertiaryLabelColor, dimmed ? 0.35 : 1.0};
}

void FilesOutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const Palette& palette = Palette::current();
    const bool selected = option.state & QStyle::State_Selected;
    const bool viewHasFocus = option.widget && option.widget->hasFocus();
    // A selected row in an unfocused view or an inactive window takes the unemphasized colours.
    const bool emphasized = selected && (option.state & QStyle::State_Active) && viewHasFocus;
    const bool folder = !index.data(FilesTreeItemModel::IsLeafRole).toBool();
    const bool dimmed = index.data(FilesTreeItemModel::DimmedRole).toBool();
    const RowColors c = colors(palette, selected, emphasized, folder, dimmed);

    painter->save();
    if (selected)
        painter->fillRect(option.rect,
                          emphasized ? palette.emphasizedSelectionBackgroundColor : palette.unemphasizedSelectionBackgroundColor);
    // For a row 22 high at y 0, center().y() is 10, so the icon spans 2.5 to 18.5. Across, it
    // spans 2 to 18, which leaves 6 pixels before the text.
    const QRectF iconRect(option.rect.left() + 2, option.rect.center().y() - 7.5, 16, 16);
    painter->setOpacity(c.iconOpacity);
    listingIcon(index.data(FilesTreeItemModel::IconNameRole).toString())
        .paintStencil(*painter, iconRect, c.icon);
    // The icon's opacity would fade the name as well if it stayed set.
    painter->setOpacity(1.0);
    painter->setPen(c.text);
    painter->setFont(option.font);
    // A row 200 wide leaves 172 for the name; a longer name loses its middle, so its extension
    // stays visible.
    const QRect textRect = option.rect.adjusted(24, 0, -4, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(oneLineText(index.data().toString()), Qt::ElideMiddle,
                                                    textRect.width()));
    painter->restore();
}

QSize FilesOutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base class supplies the width; its height, which follows the content, is replaced.
    size.setHeight(rowHeight);
    return size;
}

}  // namespace pelorin
