#pragma once
// The text view of the documentation popover: shows sanitised HTML
// (DocumentationHTML) and never fetches anything. Its resources resolve only
// from data: addresses and the application's bundled (qrc:) resources; a
// click on a link to #name scrolls the page, a click on an http or https
// link (relative links resolved against the base address) opens it in the
// user's browser through DesktopServices, and any other link does nothing.
#include <QTextBrowser>
#include <QUrl>

namespace pelorin {

class DocumentationBrowser : public QTextBrowser {
public:
    explicit DocumentationBrowser(QWidget* parent = nullptr);

    // Shows `html`, sanitised; relative links resolve against `baseURL`.
    void setDocumentation(const QString& html, const QUrl& baseURL);

    QVariant loadResource(int type, const QUrl& name) override;

    // What a click on `link` does: opens it in the browser (true) or not.
    bool followLink(const QUrl& link);

private:
    QUrl baseURL_;
};

}  // namespace pelorin
