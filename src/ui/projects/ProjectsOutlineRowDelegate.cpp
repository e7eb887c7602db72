/*
 * Paints the rows of a list of groups and projects by hand and turns clicks on the painted
 * controls into callbacks. paint() draws the controls, and editorEvent() tests the pointer against
 * the same static rectangle functions, so a change to one of those functions moves the drawing and
 * the click area together. Row content comes from the model's roles, while selection, focus and
 * hover come from the state flags that the view sets before painting. The name editor is placed
 * from the same left offsets as the painted names.
 */
#include "ui/projects/ProjectsOutlineRowDelegate.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/OneLineText.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ProjectIconImage.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {

namespace {

enum class Icon { project, framework, missing };

// A tile with curly brackets or the project's stock picture (a project), a
// stack of tiles (a framework), or a dashed outline with a question mark (a
// folder that is gone). On an emphasized selection the tile is a light wash
// of the text colour.
void drawIcon(QPainter& painter, const QRectF& box, Icon icon, const Palette& colours, const QColor& ink,
              bool onAccent, const KitImage& picture = {}) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by 1.5 keeps the antialiased border inside the box: a 28-pixel box gives a
    // 25-pixel tile.
    const QRectF tile = box.adjusted(1.5, 1.5, -1.5, -1.5);
    QColor fill = colours.controlBackgroundColor;
    QColor border = colours.controlBorderColor;
    if (onAccent) {
        fill = ink;
        fill.setAlphaF(0.18);
        border = ink;
        border.setAlphaF(0.55);
    }
    // The front tile of a framework gives up 4 pixels at the top, which is the room the two back
    // tiles need at 2 pixels apiece. In a box starting at 0 the front begins at 5.5 and the back
    // tiles at 3.5 and 1.5, level with the top of a plain tile.
    const QRectF front = icon == Icon::framework ? tile.adjusted(0, 4, 0, 0) : tile;
    if (icon == Icon::framework) {
        // Two tiles peek out above the front one.
        for (int layer = 2; layer >= 1; --layer) {
            // Each layer is 5 pixels narrower than the one in front (25, 20, 15) and stays
            // centred. The loop runs from the farthest layer down so that nearer tiles are painted
            // over it.
            const QRectF back(front.left() + 2.5 * layer, front.top() - 2.0 * layer, front.width() - 5.0 * layer,
                              front.height());
            painter.setPen(QPen(border, 1));
            painter.setBrush(onAccent ? fill : Palette::shaded(fill, 0.05 * layer));
            painter.drawRoundedRect(back, 5, 5);
        }
    }
    if (icon == Icon::missing) {
        QPen dashed(border, 1.2, Qt::DashLine);
        // Dash lengths count in pen widths, so with the 1.2 pen these are dashes of 3.6 and gaps
        // of 2.4 pixels.
        dashed.setDashPattern({3, 2});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
    }
    painter.drawRoundedRect(front, 6, 6);

    // The stock picture is used for a project alone; frameworks and missing folders ignore it. A
    // null picture falls through to the bracket glyph below. This early return needs its own
    // restore() to balance the save() above.
    if (icon == Icon::project && !picture.isNull()) {
        picture.paintStencil(painter, front.adjusted(5, 5, -5, -5), ink);
        painter.restore();
        return;
    }
    QFont glyphFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    glyphFont.setBold(true);
    glyphFont.setPixelSize(icon == Icon::missing ? 14 : 11);
    painter.setFont(glyphFont);
    // The question mark is orange, except on an emphasized selection, where it takes the text
    // colour so that it reads against the fill.
    painter.setPen(icon == Icon::missing && !onAccent ? colours.orange : ink);
    painter.drawText(front, Qt::AlignCenter, icon == Icon::missing ? QStringLiteral("?") : QStringLiteral("{ }"));
    painter.restore();
}

// A picture of the project's own: rounded, with a white edge.
void drawCustomIcon(QPainter& painter, const QRectF& box, const QImage& image) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    painter.setClipPath(inner);
    painter.drawImage(box.adjusted(1, 1, -1, -1), image);
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // This replaces the earlier clip instead of narrowing it. The 3-pixel stroke is centred on the
    // path, so clipping to that same path hides its outer half and leaves a 1.5-pixel white edge.
    painter.setClipPath(edge);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    painter.restore();
}

// `on` decides the tick and `enabled` only the opacity, so a ticked box can still be faint. On an
// emphasized selection the colours swap: a white box with an accent tick, because an accent box
// would vanish in the accent fill.
void drawCheckbox(QPainter& painter, const QRect& box, bool on, bool enabled, const Palette& colours, bool onAccent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled ? 1.0 : 0.45);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, which keeps its straight
    // sides sharp.
    const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(onAccent ? QColor(Qt::white) : colours.accentColor);
    } else {
        painter.setPen(QPen(onAccent ? QColor(255, 255, 255, 180) : colours.controlBorderColor, 1));
        painter.setBrush(onAccent ? QColor(255, 255, 255, 40) : colours.controlBackgroundColor);
    }
    painter.drawRoundedRect(frame, 3.5, 3.5);
    if (on) {
        QPainterPath tick;
        // The tick uses fixed offsets that suit a 14-pixel box and do not scale. With the box at
        // 0,0 the frame runs from 0.5 to 13.5 and the points are (3.7, 7.2), (6.3, 10.1) and
        // (10.5, 3.9). Changing checkboxSize means adjusting these too.
        tick.moveTo(frame.left() + 3.2, frame.center().y() + 0.2);
        tick.lineTo(frame.left() + 5.8, frame.bottom() - 3.4);
        tick.lineTo(frame.right() - 3.0, frame.top() + 3.4);
        painter.setPen(QPen(onAccent ? colours.accentColor : QColor(Qt::white), 1.8, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}

}  // namespace

namespace {

// Shared by the measuring in hideShowButtonRect() and the drawing in paint(); if the two used
// different fonts, the title would not fit its rectangle. The base font must be sized in points,
// since pointSizeF() is -1 for one sized in pixels.
QFont hideShowFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * 0.82);
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

// Expects the row's plain font and shrinks it itself. The button is centred in the part of the row
// below its top 6 pixels, the same shift paint() gives the group name. For a row 300 wide and 30
// high at 0,0 and a button of 40 by 18, x is 299 - 14 - 40 = 245 and y is 6 + (24 - 18) / 2 = 9.
QRect ProjectsOutlineRowDelegate::hideShowButtonRect(const QRect& row, const QFont& font, const QString& title) {
    const QFontMetrics metrics(hideShowFont(font));
    const int width = metrics.horizontalAdvance(title) + 12;
    const int height = metrics.height() + 4;
    return {row.right() - 14 - width, row.top() + 6 + (row.height() - 6 - height) / 2, width, height};
}

// A 16-pixel square that starts 5 pixels left of and above the icon, so it covers the icon's top
// left corner. In a row 44 high at the origin the icon starts at (34, 8) and the button at (29,
// 3).
QRect ProjectsOutlineRowDelegate::removeButtonRect(const QRect& row) {
    const int iconTop = row.top() + (row.height() - iconSize) / 2;
    return {row.left() + iconLeft - 5, iconTop - 5, 16, 16};
}

QRect ProjectsOutlineRowDelegate::checkboxRect(const QRect& row) {
    return {row.left() + checkboxLeft, row.top() + (row.height() - checkboxSize) / 2, checkboxSize, checkboxSize};
}

// Tries the group's button, then the remove button, then the enable box, and hands the rest to the
// base class. Returning true consumes the event. The remove button comes first because its area
// meets the widened checkbox area at x = 29, and there it has to win.
bool ProjectsOutlineRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    const bool box = !index.data(ProjectsTreeItemModel::IsGroupRole).toBool() &&
                     !index.data(ProjectsTreeItemModel::IsFrameworkRole).toBool();
    const bool groupRow = index.data(ProjectsTreeItemModel::IsGroupRole).toBool();
    // Only the release toggles a group; the press goes on to the base class.
    if (groupRow && event->type() == QEvent::MouseButtonRelease && groupToggled_) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect row(0, option.rect.top(), option.widget ? option.widget->width() : option.rect.right(),
                        option.rect.height());
        // The title sets the button's width, so it must be chosen by the same role as in paint().
        const QString title = index.data(ProjectsTreeItemModel::IsCollapsedRole).toBool() ? "Show" : "Hide";
        if (mouse->button() == Qt::LeftButton &&
            hideShowButtonRect(row, option.font, title).contains(mouse->position().toPoint())) {
            groupToggled_(index);
            return true;
        }
    }
    // Frameworks can be removed too, as only group rows are excluded. Without a callback the area
    // is inert, and paint() leaves the button out.
    if (!groupRow && removeClicked_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect row(0, option.rect.top(), option.widget ? option.widget->width() : option.rect.right(),
                        option.rect.height());
        if (mouse->button() == Qt::LeftButton && removeButtonRect(row).contains(mouse->position().toPoint())) {
            // Pressed and released on the button: one removal.
            if (event->type() == QEvent::MouseButtonRelease) removeClicked_(index);
            return true;
        }
    }
    if (box && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect row(0, option.rect.top(), option.widget ? option.widget->width() : option.rect.right(),
                        option.rect.height());
        // Three extra pixels on each side make the 14-pixel box a 20-pixel target.
        if (mouse->button() == Qt::LeftButton && checkboxRect(row).adjusted(-3, -3, 3, 3).contains(
                                                     mouse->position().toPoint())) {
            // Press and double click are swallowed without effect and the release does the
            // toggling. A box that is not taking clicks still swallows them, so clicking it does
            // not select the row.
            if (event->type() == QEvent::MouseButtonRelease && toggled_ &&
                index.data(ProjectsTreeItemModel::CheckboxEnabledRole).toBool())
                toggled_(index);
            // The box's clicks neither select nor edit.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The parent owns the editor. Loading and storing the text is left to the base class, which works
// through the line edit's text property.
QWidget* ProjectsOutlineRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                  const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName("projectNameEditor");
    editor->setFrame(true);
    return editor;
}

void ProjectsOutlineRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const {
    const bool group = index.data(ProjectsTreeItemModel::IsGroupRole).toBool();
    // Starting 4 pixels left of the painted name leaves room for the editor's frame: 66 for a
    // project, 16 for a group.
    const int left = group ? groupTextLeft - 4 : textLeft - 4;
    const int height = editor->sizeHint().height();
    const int width = (option.widget ? option.widget->width() : option.rect.right()) - left - 12;
    // The 3 extra pixels are half of the 6-pixel gap at the top of a group row, so the editor is
    // centred on the painted name and not on the whole row.
    const int top = group ? option.rect.top() + (option.rect.height() - height) / 2 + 3
                          : option.rect.top() + 4;
    editor->setGeometry(left, top, width, height);
}

QSize ProjectsOutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool group = index.data(ProjectsTreeItemModel::IsGroupRole).toBool();
    // An option without a width yet gets 200 as a stand-by; the height depends only on the kind of
    // row.
    return {option.rect.width() > 0 ? option.rect.width() : 200,
            group ? ProjectsOutlineView::groupRowHeight : ProjectsOutlineView::projectRowHeight};
}

void ProjectsOutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const Palette& colours = Palette::current();
    const QRect row = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The view sets this flag from the focus of the whole list, so it does not mean that this row
    // is the current one.
    const bool emphasized = option.state.testFlag(QStyle::State_HasFocus);
    painter->save();
    painter->fillRect(row, colours.appSecondaryPaneBackgroundColor);

    const QString name = oneLineText(index.data(Qt::DisplayRole).toString());
    if (index.data(ProjectsTreeItemModel::IsGroupRole).toBool()) {
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.82);
        font.setWeight(QFont::DemiBold);
        font.setCapitalization(QFont::AllUppercase);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter->setFont(font);
        painter->setPen(colours.secondaryLabelColor);
        const QRect text = row.adjusted(groupTextLeft, 6, -groupTextLeft, 0);
        // Elision is measured with the modified font, since capitals and letter spacing make the
        // name wider than in the plain one.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
        // The show/hide button, while the pointer is over the row.
        if (option.state.testFlag(QStyle::State_MouseOver)) {
            const QString title = index.data(ProjectsTreeItemModel::IsCollapsedRole).toBool() ? "Show" : "Hide";
            const QRect button = hideShowButtonRect(row, option.font, title);
            painter->setFont(hideShowFont(option.font));
            painter->setPen(colours.secondaryLabelColor);
            painter->drawText(button, Qt::AlignCenter, title);
        }
        painter->restore();
        return;
    }

    if (selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(emphasized ? colours.emphasizedSelectionBackgroundColor : colours.unemphasizedSelectionBackgroundColor);
        painter->drawRoundedRect(QRectF(row).adjusted(10, 0, -10, 0), 6, 6);
    }
    // On a selection both lines take the colour that reads on its fill.
    const QColor nameColour = selected ? (emphasized ? colours.emphasizedSelectionTextColor : colours.primaryLabelColor)
                                       : colours.primaryLabelColor;
    const QColor subtitleColour = selected ? nameColour : colours.secondaryLabelColor;

    const bool enabled = index.data(ProjectsTreeItemModel::IsEnabledRole).toBool();
    const bool valid = index.data(ProjectsTreeItemModel::IsValidRole).toBool();
    const bool framework = index.data(ProjectsTreeItemModel::IsFrameworkRole).toBool();
    // A missing folder takes precedence, so a framework that is gone shows the question mark and
    // not the stack.
    const Icon icon = !valid ? Icon::missing : framework ? Icon::framework : Icon::project;
    // A framework has no enabled state of its own to show.
    const double dim = enabled || framework ? 1.0 : disabledOpacity;

    // The tick shows whether the project is enabled, while the box's opacity follows whether it
    // takes clicks. A disabled project therefore keeps a full-strength box, ready to be ticked.
    if (!framework)
        drawCheckbox(*painter, checkboxRect(row), enabled,
                     index.data(ProjectsTreeItemModel::CheckboxEnabledRole).toBool(), colours, selected && emphasized);
    painter->setOpacity(dim);
    const QRectF iconBox(row.left() + iconLeft, row.center().y() - iconSize / 2.0 + 0.5, iconSize, iconSize);
    // A custom picture is dropped for missing folders and frameworks, so it cannot hide the icon
    // that tells their state.
    const QImage custom = valid && !framework ? index.data(ProjectsTreeItemModel::IconImageRole).value<QImage>()
                                              : QImage();
    if (!custom.isNull())
        drawCustomIcon(*painter, iconBox, custom);
    else
        drawIcon(*painter, iconBox, icon, colours, selected ? nameColour : colours.secondaryLabelColor,
                 selected && emphasized,
                 ProjectIconImage::named(index.data(ProjectsTreeItemModel::IconNameRole).toString().toStdString()));

    const int textWidth = row.width() - textLeft - 16;
    QFont nameFont = option.font;
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    QFont subtitleFont = option.font;
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.85);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int gap = 2;
    const int blockHeight = nameMetrics.height() + gap + subtitleMetrics.height();
    // Both lines are centred as one block. With line heights of 18 and 15 in a row of 44, the
    // block is 35 high and starts 4 pixels down.
    const int top = row.top() + (row.height() - blockHeight) / 2;

    painter->setFont(nameFont);
    painter->setPen(nameColour);
    painter->drawText(QRect(row.left() + textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    // Ends the dimming here, so that the remove button and the subtitle of a disabled project are
    // drawn at full strength.
    painter->setOpacity(1.0);

    // Comes after the icon because it overlaps it; the inner save and restore keep its pens and
    // brush away from the subtitle.
    if (removeClicked_ && option.state.testFlag(QStyle::State_MouseOver)) {
        // The remove button over the icon's corner.
        const QRectF button = QRectF(removeButtonRect(row)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(QColor(90, 90, 90));
        painter->drawEllipse(button);
        const QRectF cross = button.adjusted(4.5, 4.5, -4.5, -4.5);
        painter->setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
        painter->restore();
    }
    painter->setFont(subtitleFont);
    painter->setPen(subtitleColour);
    const QString subtitle = index.data(ProjectsTreeItemModel::SubtitleRole).toString();
    painter->drawText(QRect(row.left() + textLeft, top + nameMetrics.height() + gap, textWidth, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace pelorin
