#include "ui/window/PaneScrollView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace pelorin {

// Holds the content and fills it to its own size; tells the scroll view
// the least width the content is laid out at: what the pane wants for it,
// or less where the content itself needs less. No least height: the content
// always gets the pane's height.
class PaneScrollView::Document : public QWidget {
public:
    Document(QScrollArea* view, QWidget* parent) : QWidget(parent), view_(view) {}

    void setContent(QWidget* content) {
        content_ = content;
        if (content_) content_->setGeometry(rect());
        updateGeometry();
    }
    void setLeast(int width) {
        least_ = std::max(0, width);
        updateGeometry();
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        if (!content_) return {0, 0};
        const int needs = std::max(content_->minimumWidth(), content_->minimumSizeHint().width());
        return {std::min(least_, std::max(0, needs)), 0};
    }

protected:
    bool event(QEvent* event) override {
        // The content's least size changed: the scroll view looks again.
        if (event->type() == QEvent::LayoutRequest) QCoreApplication::sendEvent(view_, event);
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (content_) content_->setGeometry(rect());
    }

private:
    QScrollArea* view_;
    QPointer<QWidget> content_;
    int least_ = 0;
};

PaneScrollView::PaneScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // The pane paints its background; the view and its document draw none.
    viewport()->setAutoFillBackground(false);
    document_ = new Document(this, this);
    setWidget(document_);
    document_->setAutoFillBackground(false);
    // A pane's content of its own size shows no scroll bar.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PaneScrollView::setContent(QWidget* view) {
    if (content_ == view) return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = view;
    document_->setContent(nullptr);
    if (!view) return;
    view->setParent(document_);
    document_->setContent(view);
    view->show();
    horizontalScrollBar()->setValue(0);
    relayOut();
}

void PaneScrollView::relayOut() {
    // The scroll bars and the document's width follow at once.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

void PaneScrollView::setContentMinimumWidth(int width) {
    if (width == least_) return;
    least_ = width;
    document_->setLeast(width);
    relayOut();
}

}  // namespace pelorin
