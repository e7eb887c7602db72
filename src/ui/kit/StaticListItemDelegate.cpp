/*
 * Lays out and paints the text cells of a list whose last row is the add row, and makes the line
 * edit for them. Painting and editing share one text rectangle, so the editor opens over the text
 * it replaces. The button rectangles are static and depend on the cell alone, so a table can place
 * its button widgets by the same numbers that keep the text clear of them.
 */
#include "ui/kit/StaticListItemDelegate.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>

#include <utility>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

constexpr int kButtonSide = 16;
constexpr int kButtonInset = 6;

}  // namespace

StaticListItemDelegate::StaticListItemDelegate(RowStates rowStates, QAbstractItemView* view)
    : TableTextDelegate(std::move(rowStates), view) {}

// Centred in height and inset from the right: a cell at 0, 0 of 200 by 24 gives x 200 - 6 - 16 =
// 178 and y (24 - 16) / 2 = 4.
QRect StaticListItemDelegate::removeButtonRect(const QRect& cell) {
    return {cell.x() + cell.width() - kButtonInset - kButtonSide, cell.y() + (cell.height() - kButtonSide) / 2,
            kButtonSide, kButtonSide};
}

QRect StaticListItemDelegate::addButtonRect(const QRect& cell) {
    return {cell.x() + kButtonInset, cell.y() + (cell.height() - kButtonSide) / 2, kButtonSide, kButtonSide};
}

bool StaticListItemDelegate::isAddRow(const QModelIndex& index) const {
    return index.row() == index.model()->rowCount(index.parent()) - 1;
}

bool StaticListItemDelegate::hasRemoveButton(const QModelIndex& index) const {
    return !isAddRow(index) && index.column() == index.model()->columnCount(index.parent()) - 1;
}

QRect StaticListItemDelegate::textRect(const QRect& cell, const QModelIndex& index) const {
    QRect rect = cell.adjusted(kTextInset, 0, -kTextInset, 0);
    // In a 200-wide cell at x 0 the text stops at 178 - 4 = 174, short of the button.
    if (hasRemoveButton(index)) rect.setRight(removeButtonRect(cell).left() - 4);
    return rect;
}

void StaticListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (isAddRow(index)) return;
    paintText(painter, option, index, textRect(option.rect, index));
}

QWidget* StaticListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName("entryEditor");
    editor->setFrame(false);
    const Palette& colours = Palette::current();
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, colours.primaryLabelColor);
    palette.setColor(QPalette::Base, colours.controlBackgroundColor);
    palette.setColor(QPalette::Highlight, colours.accentColor);
    palette.setColor(QPalette::HighlightedText, colours.emphasizedSelectionTextColor);
    editor->setPalette(palette);
    return editor;
}

void StaticListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
    // Two points come off the top and the bottom, so a 24-point row gets a 20-point editor.
    editor->setGeometry(textRect(option.rect, index).adjusted(-3, 2, 0, -2));
}

}  // namespace pelorin
