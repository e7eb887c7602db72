#pragma once
// The title row a sectioned inspector puts above a titled section: the
// section's title in 13 pixel text, its badge text in a capsule at the
// right end. 22 high, no space above, 20 below. The row copies title and
// badge when its section is set; it does not keep the section alive.
#include <QPointer>
#include <QWidget>

#include "ui/inspectors/LPInspectorPaneVerticalMarginable.h"

class QLabel;

namespace pelorin {

class LPInspectorPaneSectionHeaderBadgeView;
class LPInspectorPaneSectionView;

class LPInspectorPaneSectionHeaderView : public QWidget, public LPInspectorPaneVerticalMarginable {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 22;
    explicit LPInspectorPaneSectionHeaderView(QWidget* parent = nullptr);

    LPInspectorPaneSectionView* associatedSectionView() const { return section_; }
    void setAssociatedSectionView(LPInspectorPaneSectionView* section);

    QLabel* titleLabel() const { return title_; }
    LPInspectorPaneSectionHeaderBadgeView* badgeView() const { return badge_; }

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
    LPInspectorPaneSectionHeaderBadgeView* badge_;
    QPointer<LPInspectorPaneSectionView> section_;
    double marginTop_ = 0;
    double marginBottom_ = 20;
};

}  // namespace pelorin
