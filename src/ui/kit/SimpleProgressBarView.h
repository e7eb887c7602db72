#pragma once
// A thin rounded bar that fills from the left with the accent colour, over
// the application's background inside a hairline border. A sliver of one
// point always shows, also at 0.
#include <QWidget>

namespace pelorin {

class SimpleProgressBarView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleProgressBarView(QWidget* parent = nullptr);

    // The filled fraction: values above 0 and below 1 are kept, 1 and more
    // give 1, anything else (0, negative, not a number) gives 0.
    void setPercentage(double percentage);
    double percentage() const { return percentage_; }

    static double clampedPercentage(double percentage);
    // The filled width of a bar `width` points wide.
    static double barWidth(double percentage, double width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double percentage_ = 0;
};

}  // namespace pelorin
