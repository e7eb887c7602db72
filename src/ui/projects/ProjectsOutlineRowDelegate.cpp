#include "ui/projects/ProjectsOutlineRowDelegate.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Palette.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {

namespace {

enum class Icon { project, framework, missing };

// A tile with curly brackets (a project), a stack of tiles (a framework),
// or a dashed outline with a question mark (a folder that is gone).
// On an emphasized selection the tile is a light wash of the text colour.
void drawIcon(QPainter& painter, const QRectF& box, Icon icon, const Palette& colours, const QColor& ink,
              bool onAccent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = box.adjusted(1.5, 1.5, -1.5, -1.5);
    QColor fill = colours.controlBackgroundColor;
    QColor border = colours.controlBorderColor;
    if (onAccent) {
        fill = ink;
        fill.setAlphaF(0.18);
        border = ink;
        border.setAlphaF(0.55);
    }
    const QRectF front = icon == Icon::framework ? tile.adjusted(0, 4, 0, 0) : tile;
    if (icon == Icon::framework) {
        // Two tiles peek out above the front one.
        for (int layer = 2; layer >= 1; --layer) {
            const QRectF back(front.left() + 2.5 * layer, front.top() - 2.0 * layer, front.width() - 5.0 * layer,
                              front.height());
            painter.setPen(QPen(border, 1));
            painter.setBrush(onAccent ? fill : Palette::shaded(fill, 0.05 * layer));
            painter.drawRoundedRect(back, 5, 5);
        }
    }
    if (icon == Icon::missing) {
        QPen dashed(border, 1.2, Qt::DashLine);
        dashed.setDashPattern({3, 2});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
    }
    painter.drawRoundedRect(front, 6, 6);

    QFont glyphFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    glyphFont.setBold(true);
    glyphFont.setPixelSize(icon == Icon::missing ? 14 : 11);
    painter.setFont(glyphFont);
    painter.setPen(icon == Icon::missing && !onAccent ? colours.orange : ink);
    painter.drawText(front, Qt::AlignCenter, icon == Icon::missing ? QStringLiteral("?") : QStringLiteral("{ }"));
    painter.restore();
}

}  // namespace

QSize ProjectsOutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool group = index.data(ProjectsTreeItemModel::IsGroupRole).toBool();
    return {option.rect.width() > 0 ? option.rect.width() : 200,
            group ? ProjectsOutlineView::groupRowHeight : ProjectsOutlineView::projectRowHeight};
}

void ProjectsOutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const Palette& colours = Palette::current();
    const QRect row = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool emphasized = option.state.testFlag(QStyle::State_HasFocus);
    painter->save();
    painter->fillRect(row, colours.appSecondaryPaneBackgroundColor);

    const QString name = index.data(Qt::DisplayRole).toString();
    if (index.data(ProjectsTreeItemModel::IsGroupRole).toBool()) {
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.82);
        font.setWeight(QFont::DemiBold);
        font.setCapitalization(QFont::AllUppercase);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter->setFont(font);
        painter->setPen(colours.secondaryLabelColor);
        const QRect text = row.adjusted(iconLeft, 6, -iconLeft, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }

    if (selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(emphasized ? colours.accentColor : colours.unemphasizedSelectionBackgroundColor);
        painter->drawRoundedRect(QRectF(row).adjusted(10, 0, -10, 0), 6, 6);
    }
    const QColor nameColour = selected ? (emphasized ? colours.emphasizedSelectionTextColor
                                                     : colours.unemphasizedSelectionTextColor)
                                       : colours.primaryLabelColor;
    const QColor subtitleColour = selected ? (emphasized ? colours.emphasizedSelectionDimmedTextColor
                                                         : colours.unemphasizedSelectionDimmedTextColor)
                                           : colours.secondaryLabelColor;

    const bool enabled = index.data(ProjectsTreeItemModel::IsEnabledRole).toBool();
    const bool valid = index.data(ProjectsTreeItemModel::IsValidRole).toBool();
    const bool framework = index.data(ProjectsTreeItemModel::IsFrameworkRole).toBool();
    const Icon icon = !valid ? Icon::missing : framework ? Icon::framework : Icon::project;
    // A framework has no enabled state of its own to show.
    const double dim = enabled || framework ? 1.0 : disabledOpacity;

    painter->setOpacity(dim);
    const QRectF iconBox(row.left() + iconLeft, row.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize);
    drawIcon(*painter, iconBox, icon, colours, selected ? nameColour : colours.secondaryLabelColor,
             selected && emphasized);

    const int textWidth = row.width() - textLeft - 16;
    QFont nameFont = option.font;
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    QFont subtitleFont = option.font;
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.85);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int gap = 2;
    const int blockHeight = nameMetrics.height() + gap + subtitleMetrics.height();
    const int top = row.top() + (row.height() - blockHeight) / 2;

    painter->setFont(nameFont);
    painter->setPen(nameColour);
    painter->drawText(QRect(row.left() + textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    painter->setOpacity(1.0);

    painter->setFont(subtitleFont);
    painter->setPen(subtitleColour);
    const QString subtitle = index.data(ProjectsTreeItemModel::SubtitleRole).toString();
    painter->drawText(QRect(row.left() + textLeft, top + nameMetrics.height() + gap, textWidth, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace pelorin
