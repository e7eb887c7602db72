#pragma once
// One section of a settings category: the category puts its controls in
// it; the settings container puts a title row (SegmentedInspectorSectionHeaderView) above
// it when it has a title.
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/inspectors/LPInspectorPaneVerticalMarginable.h"

namespace pelorin {

class SegmentedInspectorSectionView : public QWidget, public LPInspectorPaneVerticalMarginable {
    Q_OBJECT
  public:
    explicit SegmentedInspectorSectionView(QWidget* parent = nullptr);

    const std::optional<QString>& title() const { return title_; }
    void setTitle(const std::optional<QString>& title) { title_ = title; }
    double marginTop() const override { return marginTop_; }
    void setMarginTop(double margin) { marginTop_ = margin; }
    double marginBottom() const override { return marginBottom_; }
    void setMarginBottom(double margin) { marginBottom_ = margin; }

  private:
    std::optional<QString> title_;
    double marginTop_ = 0;
    double marginBottom_ = 0;
};

}  // namespace pelorin
