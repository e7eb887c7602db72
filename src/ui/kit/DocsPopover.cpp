#include "ui/kit/DocsPopover.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ui/kit/DocsPopoverContent.h"
#include "ui/kit/Palette.h"

namespace pelorin {

DocsPopover::DocsPopover(QWidget* parent) : QFrame(parent, Qt::Popup), content_(new DocsPopoverContent) {
    setObjectName("docsPopover");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content_);
    connect(content_->closeButton(), &QAbstractButton::clicked, this, [this] { closePopover(); });
    connect(content_->retryButton(), &QAbstractButton::clicked, this, [this] { retry(); });
}

void DocsPopover::showWaiting(QWidget* anchor, const QString& title, const QString& placeholder) {
    html_.reset();
    baseURL_ = QUrl();
    content_->setTitle(title);
    content_->setPlaceholder(placeholder);
    if (showBeside(anchor)) reloadContent();
}

void DocsPopover::reloadWithNewHTMLContent(const QString& html, const QUrl& baseURL) {
    if (!isVisible()) return;
    html_ = html;
    baseURL_ = baseURL;
    reloadContent();
}

void DocsPopover::showFailure() {
    if (isVisible() && !html_) content_->showFailure();
}

void DocsPopover::retry() {
    if (html_ || !retry_) {
        reloadContent();
        return;
    }
    content_->showLoading();
    // A copy: the retry may set the next one while it runs.
    const std::function<void()> again = retry_;
    again();
}

void DocsPopover::reloadContent() {
    content_->showLoading();
    if (html_) content_->showDocumentation(*html_, baseURL_);
}

void DocsPopover::closePopover() {
    content_->stopLoading();
    hide();
}

bool DocsPopover::showBeside(QWidget* anchor) {
    if (!anchor || !anchor->window()->isVisible()) {
        std::cout << "Cannot show the documentation popover: its anchor is in no shown window" << std::endl;
        return false;
    }
    QScreen* screen = anchor->screen();
    if (screen) resize(contentSize(screen->geometry().size()));
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect available = screen ? screen->availableGeometry() : QRect(anchorRect.center(), size());
    setGeometry(placement(anchorRect, size(), available));
    show();
    raise();
    return true;
}

QSize DocsPopover::contentSize(const QSize& screen) {
    return {static_cast<int>(std::lround(screen.width() * 0.65)), static_cast<int>(std::lround(screen.height() * 0.85))};
}

QRect DocsPopover::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    int x = anchor.left() - size.width();
    if (x < available.left() && anchor.left() + anchor.width() + size.width() <= available.right() + 1)
        x = anchor.left() + anchor.width();
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    int y = anchor.top() + (anchor.height() - size.height()) / 2;
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

void DocsPopover::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    painter.fillRect(rect(), colours.controlBorderColor);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), colours.appBackgroundColor);
}

void DocsPopover::hideEvent(QHideEvent* event) {
    content_->stopLoading();
    QFrame::hideEvent(event);
}

void DocsPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closePopover();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace pelorin
