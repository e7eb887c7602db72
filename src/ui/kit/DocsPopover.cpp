/*
 * Shows a documentation page in a popup beside an anchor widget and fetches it on a worker thread.
 * showWaiting begins a new showing without a page, and showPage adds a retry and starts the fetch.
 * The result is posted to the main loop and used only if the popover still exists and the same
 * showing is current. html_ holds the page once it has arrived, and reloadContent shows that page
 * or, without one, the loading state.
 */
#include "ui/kit/DocsPopover.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include "platform/HTTPFetch.h"
#include "platform/MainLoop.h"
#include "platform/WorkerPool.h"
#include "ui/kit/DocsPopoverContent.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// A documentation page larger than this is not shown.
constexpr std::uint64_t kMaximumPageSize = std::uint64_t{8} * 1024 * 1024;

}  // namespace

DocsPopover::DocsPopover(QWidget* parent) : QFrame(parent, Qt::Popup), content_(new DocsPopoverContent) {
    setObjectName("docsPopover");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content_);
    connect(content_->closeButton(), &QAbstractButton::clicked, this, [this] { closePopover(); });
    connect(content_->retryButton(), &QAbstractButton::clicked, this, [this] { retry(); });
}

void DocsPopover::showWaiting(QWidget* anchor, const QString& title, const QString& placeholder) {
    // Numbers the showings, so that a page still under way for an earlier one is recognised and
    // dropped when it arrives.
    ++showing_;
    html_.reset();
    baseURL_ = QUrl();
    content_->setTitle(title);
    content_->setPlaceholder(placeholder);
    if (showBeside(anchor)) reloadContent();
}

void DocsPopover::showPage(QWidget* anchor, const QString& address, const QString& title,
                           const QString& placeholder) {
    showWaiting(anchor, title, placeholder);
    // Without a usable anchor showWaiting leaves the popover hidden, and then nothing is fetched.
    if (!isVisible()) return;
    setRetry([this, address] { fetchPage(address); });
    fetchPage(address);
}

void DocsPopover::fetchPage(const QString& address) {
    // The worker gets copies of the number and the address, so it reads no member of the popover
    // while it runs.
    const std::uint64_t showing = showing_;
    const std::string url = address.toStdString();
    WorkerPool::shared().async([this, alive = alive_.watch(), showing, url] {
        HTTPFetch::Request request;
        request.address = url;
        request.protocols = "http,https";
        request.maximumBodySize = kMaximumPageSize;
        request.timeLimit = std::chrono::seconds(60);
        request.connectTimeLimit = std::chrono::seconds(15);
        request.acceptCompressed = true;
        request.failOnErrorStatus = true;
        HTTPFetch::Result result = HTTPFetch::get(request);
        const bool arrived = result.outcome == HTTPFetch::Outcome::arrived;
        MainLoop::post([this, alive, showing, url, arrived, body = std::move(result.body)] {
            // The order matters: showing_ may be read only once the popover is known to exist.
            if (!alive || showing != showing_) return;
            if (arrived)
                reloadWithNewHTMLContent(QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())),
                                         QUrl(QString::fromStdString(url)));
            else
                showFailure();
        });
    });
}

void DocsPopover::reloadWithNewHTMLContent(const QString& html, const QUrl& baseURL) {
    if (!isVisible()) return;
    html_ = html;
    baseURL_ = baseURL;
    reloadContent();
}

void DocsPopover::showFailure() {
    // A failure does not replace a page that has already arrived.
    if (isVisible() && !html_) content_->showFailure();
}

void DocsPopover::retry() {
    // With a page at hand, or with no retry set, there is nothing to fetch and the present state
    // is shown again.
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
    // Comes before the placement, which works with the size set here.
    if (screen) resize(contentSize(screen->geometry().size()));
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect available = screen ? screen->availableGeometry() : QRect(anchorRect.center(), size());
    setGeometry(placement(anchorRect, size(), available));
    show();
    raise();
    return true;
}

QSize DocsPopover::contentSize(const QSize& screen) {
    // A screen of 1920 by 1080 gives 1248 by 918.
    return {static_cast<int>(std::lround(screen.width() * 0.65)), static_cast<int>(std::lround(screen.height() * 0.85))};
}

QRect DocsPopover::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    // The left side is preferred. With an anchor 20 wide at 500, a popover 1248 wide and 1920
    // available from 0, x would be -748; the right side ends at 1768 and fits, so x becomes 520.
    int x = anchor.left() - size.width();
    if (x < available.left() && anchor.left() + anchor.width() + size.width() <= available.right() + 1)
        x = anchor.left() + anchor.width();
    // If neither side has room the popover is pushed inside and may cover the anchor. The left
    // edge wins when it is wider than the space. The + 1 is there because right() names the last
    // pixel inside.
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    int y = anchor.top() + (anchor.height() - size.height()) / 2;
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

void DocsPopover::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    // The second fill leaves one pixel of this colour showing as a border, in the margin of 1 that
    // the layout keeps free.
    painter.fillRect(rect(), colours.controlBorderColor);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), colours.appBackgroundColor);
}

void DocsPopover::hideEvent(QHideEvent* event) {
    // A popup also closes on a click outside it, which does not go through closePopover, so
    // loading is stopped here too.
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
