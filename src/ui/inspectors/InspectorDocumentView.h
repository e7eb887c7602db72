#pragma once
// The scrolling document of a sectioned inspector: it places title rows,
// sections and separators by SectionStackGeometry at its own width, and is
// exactly as tall as they need. Title rows and separators are its own;
// sections belong to their pane and are handed back (hidden, without a
// parent) when the document is emptied or destroyed. Painted in the
// secondary pane colour.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/inspectors/InspectorBackgroundView.h"
#include "ui/inspectors/SectionStackGeometry.h"

namespace pelorin {

class InspectorPaneSectionView;

class InspectorDocumentView : public InspectorBackgroundView {
    Q_OBJECT
public:
    explicit InspectorDocumentView(QWidget* parent = nullptr);
    ~InspectorDocumentView() override;

    // Replaces the stack with these sections.
    void setSections(const std::vector<InspectorPaneSectionView*>& sections, double topPadding,
                     double insetLeft, double insetRight);
    // Empties the document.
    void clear();
    // The width of the scroll bar shown at the document's right, which
    // stands in for as much of the right inset (0: none shown), so that
    // a shown bar leaves the sections their width.
    void setScrollBarWidth(int width);

    // The geometry at a width, from the sections' heights at that width.
    SectionStackGeometry::Layout layoutForWidth(int width) const;
    // What it holds, top to bottom (title rows, sections, separators).
    std::vector<QWidget*> elementViews() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    struct Entry {
        SectionStackGeometry::Kind kind;
        std::size_t section;
        QPointer<QWidget> view;
    };
    std::vector<Entry> entries_;
    std::vector<QPointer<InspectorPaneSectionView>> sections_;
    double topPadding_ = 4;
    double insetLeft_ = 15;
    double insetRight_ = 15;
    int scrollBarWidth_ = 0;
    // The right inset less what a shown scroll bar already keeps free.
    double rightInset() const;
};

}  // namespace pelorin
