#pragma once
// One section of a settings category: the category puts its controls in
// it; the settings container puts a title row (PSSectionHeaderView) above
// it when it has a title. Painted in the secondary pane colour.
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/inspectors/LPInspectorPaneVerticalMarginable.h"

namespace pelorin {

class PSSectionView : public QWidget, public LPInspectorPaneVerticalMarginable {
    Q_OBJECT
public:
    explicit PSSectionView(QWidget* parent = nullptr);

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
