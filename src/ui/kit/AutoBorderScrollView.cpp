/*
 * Scroll bar movement drives the line: each new value is tested against the threshold, and only a
 * changed answer starts a fade. The animation's ticks store the opacity and ask the line to
 * repaint; the line reads opacity and colour back from the view as it paints, so it keeps no copy
 * of either.
 */
#include "ui/kit/AutoBorderScrollView.h"

#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

constexpr int kFadeMilliseconds = 300;

// The line: above the scrolled content, deaf to the mouse, painted in the
// view's colour at the view's opacity.
class TopBorderLine : public QWidget {
public:
    explicit TopBorderLine(AutoBorderScrollView* view) : QWidget(view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (view_->topBorderOpacity() <= 0) return;
        QPainter painter(this);
        painter.setOpacity(view_->topBorderOpacity());
        painter.fillRect(rect(), view_->borderColour());
    }

private:
    AutoBorderScrollView* view_;
};

}  // namespace

AutoBorderScrollView::AutoBorderScrollView(QWidget* parent)
    : QScrollArea(parent), line_(new TopBorderLine(this)), fade_(new QVariantAnimation(this)) {
    setFrameShape(QFrame::NoFrame);
    line_->setObjectName("topBorderLayer");
    fade_->setDuration(kFadeMilliseconds);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        line_->update();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &AutoBorderScrollView::scrolled);
    placeLine();
}

// Stores the value only: a line already showing stays until the scroll bar next reports a value.
void AutoBorderScrollView::setTopBorderThreshold(double threshold) { threshold_ = threshold; }

void AutoBorderScrollView::setCustomBorderColor(std::optional<QColor> colour) {
    customColour_ = colour;
    line_->update();
}

QColor AutoBorderScrollView::borderColour() const {
    return customColour_ ? *customColour_ : Palette::current().quaternaryLabelColor;
}

// Strict comparison: with a threshold of 8, offset 8 shows nothing and 9 shows the line.
bool AutoBorderScrollView::showsBorder(double y, double threshold) { return threshold > 0 && y > threshold; }

void AutoBorderScrollView::scrolled(int y) {
    const bool show = showsBorder(y, threshold_);
    // Without this, each step of a long scroll would start the fade afresh.
    if (show == showing_) return;
    showing_ = show;
    fade_->stop();
    fade_->setStartValue(show ? 0.0 : 1.0);
    fade_->setEndValue(show ? 1.0 : 0.0);
    fade_->start();
    emit topBorderShowingChanged(show);
}

void AutoBorderScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeLine();
}

void AutoBorderScrollView::placeLine() {
    // The line is a child of the scroll area, not of the viewport, so it stays put while the
    // content moves; raising it keeps it above the viewport.
    line_->setGeometry(0, frameWidth(), width(), 1);
    line_->raise();
}

}  // namespace pelorin
