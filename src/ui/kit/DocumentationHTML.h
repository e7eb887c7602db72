#pragma once
// Documentation shown inside the application is HTML from elsewhere (a
// package's changelog, a rule's notes), so it is cut down to text and
// layout before it is shown: no scripts, styles, frames, embedded objects,
// forms or event attributes, no images but those written into the HTML
// itself (data: addresses) or bundled with the application (qrc:), and only
// links that stay in the page (#name), are relative, or are http or https.
#include <QString>

class QUrl;

namespace pelorin {

class DocumentationHTML {
public:
    // The HTML with everything above removed; text is kept as written
    // (entities included), and the text of a removed image is its alt text.
    static QString sanitized(const QString& html);

    // Whether a resource address names data that needs no fetching: a
    // data: address or one of the application's bundled (qrc:) resources.
    static bool isLocalResource(const QUrl& url);
    // Whether a link may leave the page: an http or https address.
    static bool opensInBrowser(const QUrl& url);
};

}  // namespace pelorin
