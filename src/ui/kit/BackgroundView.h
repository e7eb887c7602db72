#pragma once
// A surface painted in the application's background or the secondary pane
// colour, read from the palette at every paint, that moves its window when
// dragged, like a title bar: useful for windows whose content reaches to
// the top edge. A click without movement does nothing.
#include <QPoint>
#include <QWidget>

namespace pelorin {

struct Palette;

class BackgroundView : public QWidget {
    Q_OBJECT
public:
    enum class Shade { app, secondary };

    explicit BackgroundView(Shade shade, QWidget* parent = nullptr);

    Shade shade() const { return shade_; }
    static QColor colour(const Palette& palette, Shade shade);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Shade shade_;
    // A drag that the window system does not run itself: where the pointer
    // and the window were when it began.
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint windowStart_;
};

}  // namespace pelorin
