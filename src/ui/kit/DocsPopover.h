#pragma once
// The documentation popover: help text shown beside the control it belongs
// to, in a popup frame (closed by a click outside it) sized from the
// anchor's screen; Escape closes it too. The application keeps one and every showing replaces
// what the previous one displayed.
//
// It shows only HTML handed to it, sanitised and with nothing fetched (see
// DocumentationBrowser); its links open in the user's browser.
//
// Main thread only.
#include <QFrame>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/LivenessToken.h"

namespace pelorin {

class DocsPopoverContent;

class DocsPopover : public QFrame {
public:
    static constexpr const char* kDefaultPlaceholder = "Downloading Documentation...";

    explicit DocsPopover(QWidget* parent = nullptr);

    // Shown beside `anchor` under `title` at once, loading, until reloadWithNewHTMLContent brings the HTML.
    void showWaiting(QWidget* anchor, const QString& title, const QString& placeholder = kDefaultPlaceholder);
    // Shown beside `anchor` under `title`, loading, while the web page at
    // `address` (http or https) is fetched in the background; the page is
    // shown as the popover shows HTML (its links resolved against the
    // address), a page that cannot be fetched as the error view, whose retry
    // fetches it again. A page that arrives after the popover was closed or
    // given other content is dropped.
    void showPage(QWidget* anchor, const QString& address, const QString& title,
                  const QString& placeholder = kDefaultPlaceholder);
    // The HTML that a waiting popover waits for; dropped when the popover
    // has been closed meanwhile.
    void reloadWithNewHTMLContent(const QString& html, const QUrl& baseURL);
    // The error view in place of the awaited HTML; dropped when the popover
    // has been closed meanwhile.
    void showFailure();
    // What the retry button does while no HTML has arrived (fetching it
    // again, say); without one it shows again what the last show gave.
    void setRetry(std::function<void()> retry) { retry_ = std::move(retry); }
    // Shows again what the last show or reload gave.
    void reloadContent();
    // Stops loading and closes (the close button).
    void closePopover();

    DocsPopoverContent* content() const { return content_; }

    // The popover's size on a screen of `screen` (its whole frame).
    static QSize contentSize(const QSize& screen);
    // Where a popover of `size` goes for an anchor (global rectangles): to
    // the anchor's left, vertically centred on it; to its right when the
    // left has no room; kept inside `available` either way.
    static QRect placement(const QRect& anchor, const QSize& size, const QRect& available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool showBeside(QWidget* anchor);
    void retry();
    void fetchPage(const QString& address);

    DocsPopoverContent* content_;
    std::optional<QString> html_;
    QUrl baseURL_;
    std::function<void()> retry_;
    // Counts the showings, so that a page fetched for an earlier one is
    // dropped.
    std::uint64_t showing_ = 0;
    LivenessToken alive_;
};

}  // namespace pelorin
