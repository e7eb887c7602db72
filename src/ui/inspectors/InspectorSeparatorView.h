#pragma once
// The one-point line between two sections of a sectioned inspector, with
// 32 points of space above and below it.
#include <QWidget>

#include "ui/inspectors/InspectorPaneVerticalMarginable.h"

namespace pelorin {

class InspectorSeparatorView : public QWidget, public InspectorPaneVerticalMarginable {
    Q_OBJECT
public:
    static constexpr double defaultMargin = 32;
    explicit InspectorSeparatorView(QWidget* parent = nullptr);

    double marginTop() const override { return marginTop_; }
    void setMarginTop(double margin) { marginTop_ = margin; }
    double marginBottom() const override { return marginBottom_; }
    void setMarginBottom(double margin) { marginBottom_ = margin; }

    QSize sizeHint() const override { return {100, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double marginTop_ = defaultMargin;
    double marginBottom_ = defaultMargin;
};

}  // namespace pelorin
