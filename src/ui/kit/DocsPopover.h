#pragma once
// The documentation popover: help text shown beside the control it belongs
// to, in a popup frame (closed by a click outside it) sized from the
// anchor's screen; Escape closes it too. The application keeps one and every showing replaces
// what the previous one displayed.
//
// It shows only HTML handed to it, sanitised and with nothing fetched (see
// DocumentationBrowser). A documentation page given by its address opens in
// the user's browser instead (http and https only; any other address does
// nothing); the popover appears, with its error view, only when no browser
// could be started.
//
// Main thread only.
#include <QFrame>
#include <QUrl>

#include <optional>

namespace pelorin {

class DocsPopoverContent;

class DocsPopover : public QFrame {
public:
    static constexpr const char* kDefaultPlaceholder = "Downloading Documentation...";

    explicit DocsPopover(QWidget* parent = nullptr);

    // A page: opens `url` in the browser (see above).
    void showPage(QWidget* anchor, const QUrl& url, const QString& title, const QString& placeholder);
    // HTML given now: shown beside `anchor` under `title`.
    void showHTML(QWidget* anchor, const QString& html, const QUrl& baseURL, const QString& title,
                  const QString& placeholder = kDefaultPlaceholder);
    // Shown at once, loading, until reloadWithNewHTMLContent brings the HTML.
    void showWaiting(QWidget* anchor, const QString& title, const QString& placeholder = kDefaultPlaceholder);
    // The HTML that a waiting popover waits for; dropped when the popover
    // has been closed meanwhile.
    void reloadWithNewHTMLContent(const QString& html, const QUrl& baseURL);
    // Shows again what the last show or reload gave (the retry button).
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
    void openPage();

    DocsPopoverContent* content_;
    QUrl url_;
    std::optional<QString> html_;
    QUrl baseURL_;
};

}  // namespace pelorin
