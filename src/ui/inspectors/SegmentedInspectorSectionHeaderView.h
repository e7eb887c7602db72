#pragma once
// The title row above a titled settings section: the section's title in
// bold 13 pixel text, 22 high, with 24 points above and 12 below.
#include <QWidget>

#include "ui/inspectors/LPInspectorPaneVerticalMarginable.h"

class QLabel;

namespace pelorin {

class SegmentedInspectorSectionView;

class SegmentedInspectorSectionHeaderView : public QWidget, public LPInspectorPaneVerticalMarginable {
    Q_OBJECT
  public:
    explicit SegmentedInspectorSectionHeaderView(SegmentedInspectorSectionView& associatedSectionView,
                                                 QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    double marginTop() const override { return marginTop_; }
    void setMarginTop(double margin) { marginTop_ = margin; }
    double marginBottom() const override { return marginBottom_; }
    void setMarginBottom(double margin) { marginBottom_ = margin; }

  private:
    QLabel* title_;
    double marginTop_ = 24;
    double marginBottom_ = 12;
};

}  // namespace pelorin
