#pragma once
// A scroll area that is always exactly as tall as its document at its
// width, and as wide as it is given, so it never scrolls on its own: it can
// sit in a longer scrolling page, to which it leaves the mouse wheel. When
// the document's height changes, the scroll area's follows.
#include "ui/kit/UnresponsiveScrollView.h"

namespace pelorin {

class AutoVerticalFitScrollView : public UnresponsiveScrollView {
    Q_OBJECT
public:
    explicit AutoVerticalFitScrollView(QWidget* parent = nullptr);

    // Shows `document` (owned) and fits to it from now on.
    void setDocumentView(QWidget* document);

    // The height the document wants at `width`.
    static int documentHeight(QWidget* document, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    bool fitting_ = false;
};

}  // namespace pelorin
