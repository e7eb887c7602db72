#pragma once
// The title row a sectioned inspector puts above a titled section: the
// section's title in 13 pixel text, its badge text in a capsule at the
// right end. 22 high, no space above, 20 below. The row copies title and
// badge when its section is set; it does not keep the section alive.
#include <QPointer>
#include <QWidget>

#include "ui/inspectors/InspectorPaneVerticalMarginable.h"

class QLabel;

namespace pelorin {

class InspectorPaneSectionHeaderBadgeView;
class InspectorPaneSectionView;

class InspectorPaneSectionHeaderView : public QWidget, public InspectorPaneVerticalMarginable {
    Q_OBJECT
public:
    static constexpr int rowHeight = 22;
    explicit InspectorPaneSectionHeaderView(QWidget* parent = nullptr);

    InspectorPaneSectionView* associatedSectionView() const { return section_; }
    void setAssociatedSectionView(InspectorPaneSectionView* section);

    QLabel* titleLabel() const { return title_; }
    InspectorPaneSectionHeaderBadgeView* badgeView() const { return badge_; }

    double marginTop() const override { return marginTop_; }
    void setMarginTop(double margin) { marginTop_ = margin; }
    double marginBottom() const override { return marginBottom_; }
    void setMarginBottom(double margin) { marginBottom_ = margin; }

    QSize sizeHint() const override { return {100, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QLabel* title_;
    InspectorPaneSectionHeaderBadgeView* badge_;
    QPointer<InspectorPaneSectionView> section_;
    double marginTop_ = 0;
    double marginBottom_ = 20;
};

}  // namespace pelorin
