/*
 * Stacks sections with their title rows and separators, and keeps the stack in step with the width
 * and the sections' own heights. setSections() builds entries_, the widgets in visual order, and
 * sections_, the input for the geometry. layoutForWidth() turns sections_ into positions;
 * heightForWidth() takes the total height from them and place() applies them to entries_ by index.
 * Resizes, scroll bar changes and events caught from the sections all lead back to place().
 */
#include "ui/inspectors/InspectorDocumentView.h"

#include <QEvent>
#include <QWidgetItem>

#include <cmath>

#include "ui/inspectors/InspectorPaneSectionHeaderView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorSeparatorView.h"

namespace pelorin {

namespace {

// The height a section asks for at a width, within its least and
// greatest height.
int heightAt(QWidget* view, int width) {
    if (!view) return 0;
    // The item lives on the stack and does not own the view. It reports no height for a hidden
    // widget, so a hidden section collapses to 0, though its margins still go into the geometry.
    const QWidgetItem item(view);
    return std::max(0, item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height());
}

}  // namespace

InspectorDocumentView::InspectorDocumentView(QWidget* parent) : InspectorBackgroundView(parent) {
    setObjectName("scrollDocumentView");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Sections must be detached before the QWidget destructor runs, since that deletes whatever
// children remain.
InspectorDocumentView::~InspectorDocumentView() { clear(); }

void InspectorDocumentView::clear() {
    for (Entry& entry : entries_) {
        QWidget* view = entry.view.data();
        if (!view) continue;
        // The filter goes first, otherwise the hide() below would come back through eventFilter()
        // and lay out a stack that is being taken apart.
        view->removeEventFilter(this);
        if (entry.kind == SectionStackGeometry::Kind::section) {
            // A section that has since been given another parent is left as it is there.
            if (view->parentWidget() == this) {
                view->hide();
                view->setParent(nullptr);
            }
        } else {
            delete view;
        }
    }
    entries_.clear();
    sections_.clear();
    updateGeometry();
}

// The pointers must not be null. Titles and separator wishes decide here which widgets exist, and
// layoutForWidth() reads them again later, so they should stay unchanged until the next call or
// the index pairing in place() shifts.
void InspectorDocumentView::setSections(const std::vector<InspectorPaneSectionView*>& sections,
                                        double topPadding, double insetLeft, double insetRight) {
    clear();
    topPadding_ = topPadding;
    insetLeft_ = insetLeft;
    insetRight_ = insetRight;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        InspectorPaneSectionView* section = sections[i];
        sections_.emplace_back(section);
        if (section->title()) {
            auto* row = new InspectorPaneSectionHeaderView(this);
            row->setAssociatedSectionView(section);
            row->show();
            entries_.push_back({SectionStackGeometry::Kind::titleRow, i, row});
        }
        section->setParent(this);
        section->installEventFilter(this);
        // Reparenting hides a widget, hence the show(). In a visible document this can run
        // eventFilter(), and so place(), before the section's entry is added; the double bound in
        // place()'s loop allows for that.
        section->show();
        entries_.push_back({SectionStackGeometry::Kind::section, i, section});
        // Separators stand between sections, so the last one gets none even if it wants one.
        if (i + 1 < sections.size() && section->wantsBottomSeparator()) {
            auto* line = new InspectorSeparatorView(this);
            line->show();
            entries_.push_back({SectionStackGeometry::Kind::separator, i, line});
        }
    }
    updateGeometry();
    place();
}

SectionStackGeometry::Layout InspectorDocumentView::layoutForWidth(int width) const {
    std::vector<SectionStackGeometry::Section> input;
    input.reserve(sections_.size());
    // At width 250 with insets of 15 and no scroll bar, sections get 250 - (15 - 2 + 15) = 222.
    // With a 15 wide bar the document may be 235 wide, but the right inset drops to 0 and the
    // result is 222 again.
    const int sectionWidth = std::max(0, width - static_cast<int>(insetLeft_ - 2 + rightInset()));
    for (const QPointer<InspectorPaneSectionView>& section : sections_) {
        SectionStackGeometry::Section s;
        if (section) {
            s.titled = section->title().has_value();
            s.marginTop = section->marginTop();
            s.marginBottom = section->marginBottom();
            s.wantsBottomSeparator = section->wantsBottomSeparator();
            s.collapseBottomSeparatorTopMargin = section->collapseBottomSeparatorTopMargin();
            s.height = heightAt(section, sectionWidth);
        }
        // A destroyed section still adds a default element input, so the geometry receives one
        // input per stored section.
        input.push_back(s);
    }
    return SectionStackGeometry::layOut(input, topPadding_, insetLeft_, rightInset());
}

void InspectorDocumentView::setScrollBarWidth(int width) {
    width = std::max(0, width);
    if (width == scrollBarWidth_) return;
    scrollBarWidth_ = width;
    updateGeometry();
    place();
}

// An inset of 15 with a bar of 8 leaves 7; a bar of 20 leaves 0, not a negative inset.
double InspectorDocumentView::rightInset() const { return std::max(0.0, insetRight_ - scrollBarWidth_); }

std::vector<QWidget*> InspectorDocumentView::elementViews() const {
    std::vector<QWidget*> views;
    views.reserve(entries_.size());
    for (const Entry& entry : entries_)
        if (entry.view) views.push_back(entry.view);
    return views;
}

int InspectorDocumentView::heightForWidth(int width) const {
    // Rounded up so that a fractional height does not cut off the last pixel row; a layout without
    // a height counts as 0.
    return static_cast<int>(std::ceil(layoutForWidth(width).documentHeight.value_or(0)));
}

QSize InspectorDocumentView::sizeHint() const { return {250, heightForWidth(250)}; }

QSize InspectorDocumentView::minimumSizeHint() const { return {0, 0}; }

void InspectorDocumentView::place() {
    const SectionStackGeometry::Layout layout = layoutForWidth(width());
    // The geometry lists the same elements in the same order as entries_.
    for (std::size_t i = 0; i < entries_.size() && i < layout.elements.size(); ++i) {
        const SectionStackGeometry::Element& e = layout.elements[i];
        // Views that were destroyed or moved to another parent are skipped, but still use up their
        // index.
        if (QWidget* view = entries_[i].view; view && view->parentWidget() == this) {
            const int left = static_cast<int>(std::lround(e.left));
            const int right = static_cast<int>(std::lround(e.right));
            // The width is what remains between the two rounded insets: at 250 with left 13 and
            // right 15 it is 222.
            view->setGeometry(left, static_cast<int>(std::lround(e.top)), std::max(0, width() - left - right),
                              static_cast<int>(std::lround(e.height)));
        }
    }
}

void InspectorDocumentView::resizeEvent(QResizeEvent*) { place(); }

bool InspectorDocumentView::eventFilter(QObject* watched, QEvent* event) {
    // A section gets a LayoutRequest when its contents change size, and showing or hiding it
    // switches its height between its own and 0. Both the total height and the positions below it
    // may then change. The event itself is passed on.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
        event->type() == QEvent::Hide) {
        updateGeometry();
        place();
    }
    return InspectorBackgroundView::eventFilter(watched, event);
}

}  // namespace pelorin
