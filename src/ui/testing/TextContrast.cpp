/*
 * Measures how clearly a window's texts and some parts of its controls stand out, from the pixels
 * the window paints. measureWindow() grabs the window once and walks its visible, enabled widgets;
 * each area is clipped to what shows, turned from points into pixels and reduced to a count of its
 * colours. For a text the commonest colour is the ground and the colour with the highest contrast
 * against it the ink; for a part the ground comes from its surroundings. The samples are only
 * collected here: comparing a ratio with the one needed is left to the caller.
 */
#include "ui/testing/TextContrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "ui/kit/PaintedTexts.h"

namespace pelorin {

namespace {

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The part of `widget`'s rectangle `area` (its own points) that its
// ancestors up to `window` let show, in the window's points.
QRect shownPart(const QWidget& widget, const QWidget& window, QRect area) {
    // A window (a menu, say) may have a parent of its own.
    if (&widget == &window) return area & window.rect();
    // The area moves into the window's points first, as the ancestors' rectangles are taken there
    // too. A label 20 points high whose viewport hides 5 of them comes back 15 high, and one
    // scrolled out wholly comes back empty. Only ancestors clip: a sibling lying on top is not
    // taken into account.
    area = QRect(widget.mapTo(&window, area.topLeft()), area.size());
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget())
        area &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
    return area & window.rect();
}

// The nearest name going up from the widget. Names beginning with "qt_" are passed over, as Qt
// gives them to its inner widgets, such as a scroll area's viewport. Empty when no ancestor has a
// name.
std::string nameOf(const QWidget& widget) {
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return w->objectName().toStdString();
    return {};
}

// The area of a control where its text is, without its frame or its box.
QRect textArea(const QWidget& widget) {
    // The style says where the contents lie, so the indicator's own colours do not pass for the
    // text's ink.
    if (auto* box = qobject_cast<const QCheckBox*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    if (auto* radio = qobject_cast<const QRadioButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    }
    if (qobject_cast<const QLabel*>(&widget)) return widget.contentsRect();
    // Buttons, fields and pop-ups: inside their frame.
    return widget.rect().adjusted(3, 3, -3, -3);
}

// A disabled control counts as hidden, so its dimmed text yields no sample.
bool hidden(const QWidget& widget, const QWidget& window) {
    return !widget.isVisible() || !widget.isVisibleTo(&window) || !widget.isEnabled() ||
           widget.width() <= 0 || widget.height() <= 0;
}

}  // namespace

double TextContrast::luminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    // The weights add up to 1, so the result runs from 0 for black to 1 for white.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double TextContrast::ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the two colours does not matter. Equal colours give 1; black on white gives
    // 1.05 / 0.05 = 21. The 0.05 also keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// How often each colour occurs in an area of a 32-bit picture.
std::unordered_map<QRgb, int> colourCounts(const QImage& image, const QRect& area) {
    std::unordered_map<QRgb, int> counts;
    // Clipped to the picture, so the pointer below stays within its lines; an area wholly outside
    // gives an empty map. The picture must have 32 bits a pixel, since each line is read as QRgb.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The top byte is forced to opaque, so that two pixels that differ only there count as one
        // colour.
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[line[x] | 0xff000000U];
    }
    return counts;
}

QColor commonest(const std::unordered_map<QRgb, int>& counts) {
    const auto most =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // An empty count gives an invalid colour, so callers check that there is something to count.
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

}  // namespace

TextContrast::Sample TextContrast::measure(const QImage& picture, const QRect& area) {
    Sample sample;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const std::unordered_map<QRgb, int> counts = colourCounts(image, area);
    // An area outside the picture gives the sample back unfilled.
    if (counts.empty()) return sample;
    const auto commonest =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // This rests on the ground covering more pixels than the letters. With 900 white pixels, 80
    // grey ones from smoothed edges and 20 black ones, the ground is white and the ink black: the
    // greys lie between the two and have a lower ratio. An area of one colour has its ink equal to
    // its ground.
    sample.ground = QColor::fromRgb(commonest->first);
    sample.ink = sample.ground;
    for (const auto& [rgb, count] : counts) {
        const double r = ratio(QColor::fromRgb(rgb), sample.ground);
        if (r > sample.ratio) {
            sample.ratio = r;
            sample.ink = QColor::fromRgb(rgb);
        }
    }
    return sample;
}

std::vector<TextContrast::Sample> TextContrast::measureWindow(QWidget& window) {
    // The window is painted into a pixmap, so other windows lying over it do not show in it. All
    // samples are read from this one picture.
    const QPixmap grab = window.grab();
    const QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = grab.devicePixelRatio();
    std::vector<Sample> samples;
    auto inPixels = [scale](const QRect& shown) {
        // Rounds outwards, so pixels partly covered are included. QRect's right and bottom are
        // inclusive, hence the 1 added before scaling and taken off after: at a scale of 1.5,
        // points 3 to 7 become pixels 4 to 11.
        return QRect(QPoint(static_cast<int>(std::floor(shown.left() * scale)),
                            static_cast<int>(std::floor(shown.top() * scale))),
                     QPoint(static_cast<int>(std::ceil((shown.right() + 1) * scale)) - 1,
                            static_cast<int>(std::ceil((shown.bottom() + 1) * scale)) - 1));
    };
    // `widget` holds the area; `about` is what the sample is named after.
    // A text is measured only when none of its height is cut off: a row or
    // a label scrolled half out may show none of its letters.
    auto add = [&](const QWidget& widget, const QRect& ownArea, const QString& text, const QWidget* about = nullptr) {
        if (!about) about = &widget;
        if (text.trimmed().isEmpty()) return;
        const QRect shown = shownPart(widget, window, ownArea);
        // The width may be cut, as part of a line still shows letters; the height may not.
        if (shown.width() < 2 || shown.height() < 2 || shown.height() < ownArea.height()) return;
        Sample sample = measure(image, inPixels(shown));
        sample.window = window.objectName().toStdString();
        sample.objectName = nameOf(*about);
        sample.className = about->metaObject()->className();
        sample.text = text.left(80).toStdString();
        sample.rect = shown;
        samples.push_back(std::move(sample));
    };
    // A part of a control (`part`, in the widget's own points) against the
    // commonest colour around it: of a ring 3 points wide, or of `around`
    // when given, less the part. Its ink is the colour inside that stands
    // out most (a box's frame), or with `commonInk` the commonest one (a
    // selected row's fill). Parts need 3, and are measured whole only.
    auto addPart = [&](const QWidget& widget, const QRect& part, const char* what, bool commonInk,
                       std::optional<QRect> around = std::nullopt, const QWidget* about = nullptr) {
        if (!about) about = &widget;
        const QRect shown = shownPart(widget, window, part);
        if (shown.width() < 2 || shown.height() < 2 || shown.size() != part.size()) return;
        const std::unordered_map<QRgb, int> inside = colourCounts(image, inPixels(shown));
        std::unordered_map<QRgb, int> ring = colourCounts(
            image, inPixels(shownPart(widget, window, around.value_or(part.adjusted(-3, -3, 3, 3)))));
        // A ring is counted as the larger rectangle, part included, so the part's pixels are taken
        // off colour by colour. If that rectangle holds 300 white pixels and the part 200 of them,
        // 100 white ones remain; a colour found only inside the part drops out.
        for (const auto& [rgb, count] : inside) {
            auto at = ring.find(rgb);
            if (at != ring.end() && (at->second -= count) <= 0) ring.erase(at);
        }
        if (ring.empty() || inside.empty()) return;
        Sample sample;
        sample.window = window.objectName().toStdString();
        sample.objectName = nameOf(*about);
        sample.className = about->metaObject()->className();
        sample.text = what;
        sample.rect = shown;
        sample.ground = commonest(ring);
        // Starting from the ground gives a ratio of 1, which stands when no colour inside differs
        // from it.
        sample.ink = commonInk ? commonest(inside) : sample.ground;
        sample.ratio = ratio(sample.ink, sample.ground);
        if (!commonInk)
            for (const auto& [rgb, count] : inside) {
                const double r = ratio(QColor::fromRgb(rgb), sample.ground);
                if (r > sample.ratio) {
                    sample.ratio = r;
                    sample.ink = QColor::fromRgb(rgb);
                }
            }
        sample.needed = distinctPart;
        samples.push_back(std::move(sample));
    };
    // A menu's items.
    if (auto* menu = qobject_cast<QMenu*>(&window)) {
        // A menu paints its items itself; they are no child widgets, so the walk below would not
        // find them. The '&' that marks a shortcut letter is taken out of the reported text.
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator() && action->isEnabled())
                add(*menu, menu->actionGeometry(action).adjusted(2, 1, -2, -1), action->text().remove('&'));
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (hidden(*widget, window)) continue;
        // The box of a check box or a radio button, as it shows unchecked
        // as well.
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // This sample is for the box alone. The text beside it is measured further down, in
            // the branch for buttons.
            QStyleOptionButton option;
            option.initFrom(box);
            addPart(*box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box),
                    "(check box frame)", false);
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            addPart(*radio, radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio),
                    "(radio button frame)", false);
        }
        // The edge of a text field, and of the chosen tab of a tool bar
        // (a window's pages): the outermost columns at its left, where no
        // text lies, against what lies just outside.
        const auto addEdge = [&](const QWidget& control, const char* what) {
            // Starts a quarter of the way down and covers half the height, away from the corners:
            // a field 24 points high is measured from 6 to 17. At least 2 points are kept, or
            // addPart() would refuse the part.
            const int middle = control.height() / 4;
            const int height = std::max(2, control.height() / 2);
            // The surroundings are the 3 columns left of the control, outside its own rectangle.
            // That works because shownPart() clips by the ancestors and not by the control; where
            // the control touches its parent's left edge nothing is left there and no sample is
            // made.
            addPart(control, QRect(0, middle, 2, height), what, false, QRect(-3, middle, 3, height));
        };
        // A field inside a combo box or a spin box is left out, as the edge to see there is the
        // outer control's.
        if (auto* field = qobject_cast<QLineEdit*>(widget);
            field && field->hasFrame() && field->isEnabled() &&
            !qobject_cast<QComboBox*>(field->parentWidget()) &&
            !qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            addEdge(*field, "(field edge)");
        if (auto* tab = qobject_cast<QToolButton*>(widget);
            tab && tab->isChecked() && qobject_cast<QToolBar*>(tab->parentWidget()))
            addEdge(*tab, "(chosen tab)");
        // The first selected row a list shows, against the list's ground.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget);
            view && view->selectionModel() && view->viewport() && !qobject_cast<QHeaderView*>(widget)) {
            for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
                QRect rowRect = view->visualRect(index);
                // A selected row that is partly scrolled out is passed over for the next one.
                if (!rowRect.isValid() || !view->viewport()->rect().contains(rowRect)) continue;
                // The commonest colour is the ink here because the row's letters would otherwise
                // stand out more than its fill. The sample is named after the list, not its
                // viewport.
                addPart(*view->viewport(), rowRect.adjusted(1, 1, -1, -1), "(selection)", true,
                        view->viewport()->rect(), view);
                break;
            }
        }
        if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
            // With nothing to scroll there is no thumb to tell from the track.
            if (bar->maximum() <= bar->minimum()) continue;
            QStyleOptionSlider option;
            // The style works out the thumb's place and length from the range, position and page
            // step, so these must be set before the rectangles are asked for.
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.upsideDown = false;
            option.subControls = QStyle::SC_All;
            const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
            // The longer stretch of track beside the thumb.
            const bool across = bar->orientation() == Qt::Vertical;
            // In an upright groove from 0 to 99 with its thumb from 20 to 49, the track before is
            // 20 points long and the one after 99 - 49 = 50, so the one after is measured.
            const QRect before = across ? QRect(groove.left(), groove.top(), groove.width(), thumb.top() - groove.top())
                                        : QRect(groove.left(), groove.top(), thumb.left() - groove.left(), groove.height());
            const QRect after = across ? QRect(groove.left(), thumb.bottom() + 1, groove.width(), groove.bottom() - thumb.bottom())
                                       : QRect(thumb.right() + 1, groove.top(), groove.right() - thumb.right(), groove.height());
            const QRect track = (before.width() * before.height() >= after.width() * after.height()) ? before : after;
            // Drawn in by a point on each side, so that outlines and the border between thumb and
            // track stay out of the count.
            const QRect shownThumb = shownPart(*bar, window, thumb.adjusted(1, 1, -1, -1));
            const QRect shownTrack = shownPart(*bar, window, track.adjusted(1, 1, -1, -1));
            if (shownThumb.width() < 2 || shownThumb.height() < 2 || shownTrack.width() < 2 || shownTrack.height() < 2)
                continue;
            Sample sample;
            sample.window = window.objectName().toStdString();
            sample.objectName = nameOf(*bar);
            sample.className = bar->metaObject()->className();
            sample.text = "(scroll bar thumb)";
            sample.rect = shownThumb;
            sample.ground = commonest(colourCounts(image, inPixels(shownTrack)));
            sample.ink = commonest(colourCounts(image, inPixels(shownThumb)));
            sample.ratio = ratio(sample.ink, sample.ground);
            sample.needed = distinctPart;
            samples.push_back(std::move(sample));
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label showing a picture is passed over.
            if (label->pixmap().isNull()) add(*label, textArea(*label), label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(*button, textArea(*button), button->text());
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // A pop-up's field is told with the pop-up.
            if (!qobject_cast<QComboBox*>(field->parentWidget())) add(*field, textArea(*field), field->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            add(*combo, textArea(*combo), combo->currentText());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            // The bar paints its tabs itself, so each one is measured by its rectangle within the
            // bar.
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabEnabled(i) && tabs->isTabVisible(i))
                    add(*tabs, tabs->tabRect(i).adjusted(3, 3, -3, -3), tabs->tabText(i));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            // A QHeaderView is also a QAbstractItemView, so this branch has to come before that
            // one, or headers would be read as lists of rows.
            const QAbstractItemModel* model = header->model();
            if (!model) continue;
            const int count = header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
            for (int section = 0; section < count; ++section) {
                if (header->isSectionHidden(section)) continue;
                // Counted from the viewport's edge, so a section scrolled out lies outside it and
                // shownPart() cuts it away.
                const int at = header->sectionViewportPosition(section);
                const QRect cell = header->orientation() == Qt::Horizontal
                                       ? QRect(at, 0, header->sectionSize(section), header->height())
                                       : QRect(0, at, header->width(), header->sectionSize(section));
                add(*header->viewport(), cell.adjusted(2, 2, -2, -2),
                    model->headerData(section, header->orientation()).toString(), header);
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            const QAbstractItemModel* model = view->model();
            QWidget* viewport = view->viewport();
            if (!model || !viewport) continue;
            // The rows the viewport shows, top to bottom, each column.
            for (int y = 0; y < viewport->height();) {
                // The middle of the viewport is tried first, then a point near its left edge, for
                // views whose columns end before the middle.
                const QModelIndex at = view->indexAt(QPoint(viewport->width() / 2, y));
                QModelIndex row = at.isValid() ? at : view->indexAt(QPoint(4, y));
                if (!row.isValid()) {
                    // No row at this height: move on a little, as a row may still follow below.
                    y += 4;
                    continue;
                }
                const QRect rowRect = view->visualRect(row);
                for (int column = 0; column < model->columnCount(row.parent()); ++column) {
                    const QModelIndex cell = model->index(row.row(), column, row.parent());
                    // Disabled cells are left out, like disabled widgets.
                    if (!(model->flags(cell) & Qt::ItemIsEnabled)) continue;
                    // A delegate that paints the cell's texts itself tells
                    // where each lies: each is measured on its own.
                    if (auto* painted = dynamic_cast<const PaintedTexts*>(view->itemDelegateForIndex(cell))) {
                        QStyleOptionViewItem option;
                        option.initFrom(view);
                        // Set after initFrom(), which fills in the whole view's rectangle.
                        option.rect = view->visualRect(cell);
                        option.font = view->font();
                        // A run reaching beyond its cell is cut to it first, so add() compares
                        // what shows with the cut height.
                        for (const PaintedTexts::Run& run : painted->paintedTexts(option, cell))
                            add(*viewport, run.rect.intersected(option.rect), run.text, view);
                        continue;
                    }
                    add(*viewport, view->visualRect(cell).adjusted(2, 1, -2, -1), cell.data().toString(), view);
                }
                // Goes on just below the row: one from 0 to 21 leads to 22. At least one point is
                // added, so the loop ends even when the row's rectangle is empty.
                y = std::max(y + 1, rowRect.bottom() + 1);
            }
        }
    }
    return samples;
}

}  // namespace pelorin
