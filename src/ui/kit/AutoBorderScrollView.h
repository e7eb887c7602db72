#pragma once
// A scroll area that fades in a one-point line along its top edge once its
// content is scrolled down by more than topBorderThreshold points, and
// fades it out when the content comes back within it (0.3 seconds each
// way, once per crossing). A threshold of 0 or less keeps the line off. The
// line is the palette's quaternary label colour unless a colour is given.
#include <QScrollArea>
#include <optional>

class QVariantAnimation;

namespace pelorin {

class AutoBorderScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit AutoBorderScrollView(QWidget* parent = nullptr);

    double topBorderThreshold() const { return threshold_; }
    void setTopBorderThreshold(double threshold);
    const std::optional<QColor>& customBorderColor() const { return customColour_; }
    void setCustomBorderColor(std::optional<QColor> colour);

    // Whether the line is shown (or fading in), and how visible it is now.
    bool topBorderIsShowing() const { return showing_; }
    double topBorderOpacity() const { return opacity_; }
    QColor borderColour() const;

    // Whether a line shows at scroll offset `y` (points scrolled down).
    static bool showsBorder(double y, double threshold);

signals:
    void topBorderShowingChanged(bool showing);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrolled(int y);
    void placeLine();

    QWidget* line_;
    QVariantAnimation* fade_;
    double threshold_ = 8;
    std::optional<QColor> customColour_;
    bool showing_ = false;
    double opacity_ = 0;
};

}  // namespace pelorin
