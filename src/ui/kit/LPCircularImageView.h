#pragma once
// A picture clipped to a circle inside a white ring (half of the ring's
// line shows: 1.5 points on a standard display, 1 on a dense one). Like
// every NoDragImageView it takes no drops. The picture is the label's
// pixmap.
#include "ui/kit/NoDragImageView.h"

namespace pelorin {

class LPCircularImageView : public NoDragImageView {
    Q_OBJECT
public:
    explicit LPCircularImageView(QWidget* parent = nullptr);

    // The ring's line width for a device pixel ratio (half shows).
    static double ringWidth(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
