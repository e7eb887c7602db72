#include "ui/testing/WidgetTreeDump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

namespace pelorin {

namespace {

using nlohmann::json;

// Item views can be long; what a test reads is near the top.
constexpr int kMaxRows = 2000;

std::string str(const QString& s) { return s.toStdString(); }

json rect(const QRect& r) { return json::array({r.x(), r.y(), r.width(), r.height()}); }

json rowsOf(const QAbstractItemView& view, const QModelIndex& parent, int& budget) {
    json rows = json::array();
    const QAbstractItemModel* model = view.model();
    if (!model) return rows;
    // A model may name the role that says which picture a row shows.
    const QVariant pictureRole = model->property("pictureRole");
    const int count = model->rowCount(parent);
    for (int row = 0; row < count && budget > 0; ++row, --budget) {
        const QModelIndex index = model->index(row, 0, parent);
        json entry{{"text", str(model->data(index, Qt::DisplayRole).toString())}};
        if (view.selectionModel() && view.selectionModel()->isSelected(index)) entry["selected"] = true;
        // A view that marks the rows its open menu acts on says which.
        bool menuTarget = false;
        if (view.metaObject()->indexOfMethod("isMenuTarget(QModelIndex)") >= 0 &&
            QMetaObject::invokeMethod(const_cast<QAbstractItemView*>(&view), "isMenuTarget",
                                      Qt::DirectConnection, Q_RETURN_ARG(bool, menuTarget),
                                      Q_ARG(QModelIndex, index)) &&
            menuTarget)
            entry["menuTarget"] = true;
        const QVariant check = model->data(index, Qt::CheckStateRole);
        if (check.isValid()) entry["checked"] = check.toInt() == Qt::Checked;
        // What a row says below its title (a project's state, say), as
        // screen readers are told it.
        if (const QString detail = model->data(index, Qt::AccessibleDescriptionRole).toString(); !detail.isEmpty())
            entry["detail"] = str(detail);
        if (pictureRole.isValid())
            if (const QString icon = model->data(index, pictureRole.toInt()).toString(); !icon.isEmpty())
                entry["icon"] = str(icon);
        if (model->hasChildren(index)) entry["children"] = rowsOf(view, index, budget);
        rows.push_back(std::move(entry));
    }
    return rows;
}

// The span [left, right) of `w` in its window's coordinates that its
// ancestors let show, across: a scroll area that can scroll sideways does
// not cut what it holds, one that cannot (or a plain parent) does.
std::pair<int, int> shownSpan(const QWidget& w) {
    int left = w.mapTo(w.window(), QPoint(0, 0)).x();
    int right = left + w.width();
    for (const QWidget* p = w.parentWidget(); p && !w.isWindow(); p = p->parentWidget()) {
        auto* area = p->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
        const bool scrolls = area && area->viewport() == p && area->horizontalScrollBar()->isVisible();
        if (!scrolls) {
            const int from = p->mapTo(p->window(), QPoint(0, 0)).x();
            left = std::max(left, from);
            right = std::min(right, from + p->width());
        }
        if (p->isWindow()) break;
    }
    return {left, std::max(left, right)};
}

// Whether a shown label, button or pop-up cannot show its whole one-line
// text: narrower than the text (a button: than its size hint, which holds
// its padding; a pop-up: its text area than its widest item), or cut off at
// the side by what it sits in.
bool textIsCut(const QWidget& w) {
    if (!w.isVisible()) return false;
    int needed = 0;
    if (auto* label = qobject_cast<const QLabel*>(&w)) {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull()) return false;
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return false;
        if (label->wordWrap()) {
            // A wrapping label breaks between words only: one narrower
            // than its widest word (a no-break-space date, say) cuts it.
            int widestWord = 0;
            for (const QString& word :
                 text.split(QRegularExpression(QStringLiteral("[ \n\t]")), Qt::SkipEmptyParts))
                widestWord = std::max(widestWord, label->fontMetrics().horizontalAdvance(word));
            return widestWord > label->contentsRect().width() - 2 * label->margin();
        }
        int widest = 0;
        for (const QString& line : text.split('\n'))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        if (widest > label->contentsRect().width() - 2 * label->margin()) return true;
        needed = widest;
    } else if (auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        if (button->text().isEmpty()) return false;
        if (auto* tool = qobject_cast<const QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return false;
        if (button->hasHeightForWidth()) {
            // Its title wraps: cut when the lines it needs at its width are
            // taller than it is.
            if (button->heightForWidth(button->width()) > button->height()) return true;
            needed = button->width();
        } else {
            needed = button->sizeHint().width();
            if (needed > button->width()) return true;
        }
    } else if (auto* combo = qobject_cast<const QComboBox*>(&w)) {
        // A pop-up: cut when any of its items would be once picked.
        if (combo->isEditable() || combo->count() == 0) return false;
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) {
            int width = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
            if (!combo->itemIcon(i).isNull()) width += combo->iconSize().width() + 4;
            widest = std::max(widest, width);
        }
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.iconSize = combo->iconSize();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        if (widest > field.width()) return true;
        needed = widest;
    } else {
        return false;
    }
    // Its text starts at its left edge (or centred, within its width).
    const auto [left, right] = shownSpan(w);
    return left > w.mapTo(w.window(), QPoint(0, 0)).x() || right - left < std::min(needed, w.width());
}

json describe(const QWidget& w) {
    json node{{"objectName", str(w.objectName())},
              {"class", w.metaObject()->className()},
              {"visible", w.isVisible()},
              {"enabled", w.isEnabled()}};
    if (w.isWindow()) {
        node["title"] = str(w.windowTitle());
        // Where the window is, with what the window manager draws around
        // it, and the free area of the screen it is on, in logical pixels.
        node["frame"] = rect(w.frameGeometry());
        if (const QScreen* screen = w.screen()) node["screen"] = rect(screen->availableGeometry());
    }
    if (const QSize image = WidgetTreeDump::shownImageSize(w); image.isValid())
        node["image"] = json::array({image.width(), image.height()});
    if (textIsCut(w)) node["clipped"] = true;
    if (w.hasFocus()) node["focus"] = true;
    if (auto* label = qobject_cast<const QLabel*>(&w)) {
        node["text"] = str(label->text());
    } else if (auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        node["text"] = str(button->text());
        if (button->isCheckable()) node["checked"] = button->isChecked();
    } else if (auto* edit = qobject_cast<const QLineEdit*>(&w)) {
        node["text"] = str(edit->text());
        if (!edit->placeholderText().isEmpty()) node["placeholder"] = str(edit->placeholderText());
    } else if (auto* text = qobject_cast<const QPlainTextEdit*>(&w)) {
        node["text"] = str(text->toPlainText());
    } else if (auto* rich = qobject_cast<const QTextEdit*>(&w)) {
        node["text"] = str(rich->toPlainText());
    } else if (auto* combo = qobject_cast<const QComboBox*>(&w)) {
        node["value"] = combo->currentIndex();
        node["text"] = str(combo->currentText());
        json items = json::array();
        for (int i = 0; i < combo->count(); ++i) items.push_back(str(combo->itemText(i)));
        node["items"] = std::move(items);
    } else if (auto* menu = qobject_cast<const QMenu*>(&w)) {
        // Its items as they show: a separator is "-".
        json items = json::array();
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                items.push_back("-");
                continue;
            }
            json item{{"text", str(action->text())}, {"enabled", action->isEnabled()}};
            if (!action->objectName().isEmpty()) item["objectName"] = str(action->objectName());
            items.push_back(std::move(item));
        }
        node["items"] = std::move(items);
    } else if (auto* spin = qobject_cast<const QSpinBox*>(&w)) {
        node["value"] = spin->value();
    } else if (auto* real = qobject_cast<const QDoubleSpinBox*>(&w)) {
        node["value"] = real->value();
    } else if (auto* slider = qobject_cast<const QAbstractSlider*>(&w)) {
        node["value"] = slider->value();
    } else if (auto* progress = qobject_cast<const QProgressBar*>(&w)) {
        node["value"] = progress->value();
        node["indeterminate"] = progress->minimum() == 0 && progress->maximum() == 0;
    } else if (auto* group = qobject_cast<const QGroupBox*>(&w)) {
        node["text"] = str(group->title());
        if (group->isCheckable()) node["checked"] = group->isChecked();
    } else if (auto* view = qobject_cast<const QAbstractItemView*>(&w)) {
        int budget = kMaxRows;
        node["rows"] = rowsOf(*view, view->rootIndex(), budget);
    }
    json children = json::array();
    for (QObject* child : w.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        // What a scroll area shows is told as its own children.
        if (widget->objectName() == "qt_scrollarea_viewport" && qobject_cast<const QScrollArea*>(&w)) {
            for (QObject* shown : widget->children())
                if (auto* page = qobject_cast<QWidget*>(shown); page && !page->objectName().startsWith("qt_"))
                    children.push_back(describe(*page));
            continue;
        }
        // Qt's own parts of a control (a scroll area's viewport and bars)
        // say nothing the control does not.
        if (widget->objectName().startsWith("qt_")) continue;
        children.push_back(describe(*widget));
    }
    if (!children.empty()) node["children"] = std::move(children);
    return node;
}

}  // namespace

QSize WidgetTreeDump::shownImageSize(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QPixmap pixmap = label->pixmap();
        return pixmap.isNull() ? QSize() : pixmap.size();
    }
    const QVariant size = widget.property("imageSize");
    return size.typeId() == QMetaType::QSize && !size.toSize().isEmpty() ? size.toSize() : QSize();
}

std::string WidgetTreeDump::dump(const QWidget& root) { return describe(root).dump(2); }

std::string WidgetTreeDump::dumpApplication() {
    json windows = json::array();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Menus and tool tips Qt keeps hidden for later are not windows;
        // a popover that shows is.
        if (w->windowType() == Qt::ToolTip) continue;
        if (w->windowType() == Qt::Popup && (!w->isVisible() || qobject_cast<QMenu*>(w))) continue;
        if (w->objectName().startsWith("qt_")) continue;
        windows.push_back(describe(*w));
    }
    return windows.dump(2);
}

}  // namespace pelorin
