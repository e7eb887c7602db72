#pragma once
// One section of a sectioned inspector: the pane puts its controls into
// it; the container adds a title row above it when it has a title (badge
// text at the row's right end) and a separator below it when another
// section follows and it wants one. Painted in the secondary pane colour.
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/inspectors/InspectorPaneVerticalMarginable.h"

namespace pelorin {

class InspectorPaneSectionView : public QWidget, public InspectorPaneVerticalMarginable {
    Q_OBJECT
public:
    explicit InspectorPaneSectionView(QWidget* parent = nullptr);

    const std::optional<QString>& title() const { return title_; }
    void setTitle(const std::optional<QString>& title) { title_ = title; }
    const std::optional<QString>& badgeString() const { return badge_; }
    void setBadgeString(const std::optional<QString>& badge) { badge_ = badge; }

    double marginTop() const override { return marginTop_; }
    void setMarginTop(double margin) { marginTop_ = margin; }
    double marginBottom() const override { return marginBottom_; }
    void setMarginBottom(double margin) { marginBottom_ = margin; }

    bool wantsBottomSeparator() const { return wantsBottomSeparator_; }
    void setWantsBottomSeparator(bool wants) { wantsBottomSeparator_ = wants; }
    // The separator below follows right after the bottom margin, without
    // its own top margin.
    bool collapseBottomSeparatorTopMargin() const { return collapse_; }
    void setCollapseBottomSeparatorTopMargin(bool collapse) { collapse_ = collapse; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> title_;
    std::optional<QString> badge_;
    double marginTop_ = 0;
    double marginBottom_ = 0;
    bool wantsBottomSeparator_ = true;
    bool collapse_ = false;
};

}  // namespace pelorin
