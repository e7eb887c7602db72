#pragma once
// The handle of the image comparison view: a round knob with two arrows on a
// thin bar, dragged sideways. Its left edge is kept as a fraction of the
// view's width (lastXPercentage) so that it keeps its place when the view is
// resized; a drag stops with the centre line 3 points inside either side.
#include <QWidget>

#include <functional>

namespace pelorin {

class ImageCompareSeparatorView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int splitterWidth = 40;
    static constexpr int visibleSplitterWidth = 6;

    explicit ImageCompareSeparatorView(QWidget* parent = nullptr);

    double lastXPercentage() const { return lastXPercentage_; }
    void setLastXPercentage(double fraction) { lastXPercentage_ = fraction; }
    bool isHighlighted() const { return highlighted_; }
    // Called after every drag step, with the separator moved.
    void setDragHandler(std::function<void()> handler) { dragHandler_ = std::move(handler); }

    // Where the separator's left edge goes for a pointer at x in the parent,
    // grabbed delta points right of its left edge, in a parent as wide as
    // width.
    static double leftEdgeForDrag(double pointerX, double delta, double width);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double lastXPercentage_ = 0.5;
    bool highlighted_ = false;
    double mouseDownXDelta_ = 0;
    std::function<void()> dragHandler_;
};

}  // namespace pelorin
