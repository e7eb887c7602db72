/*
 * Applies the rules of DocumentationHTML twice: setDocumentation cleans the text before showing
 * it, and loadResource and followLink test each address again when it is used. Clicks reach
 * followLink through anchorClicked. The base address serves links only; resources are not resolved
 * against it.
 */
#include "ui/kit/DocumentationBrowser.h"

#include <QByteArray>
#include <QImage>
#include <QScreen>
#include <QTextDocument>

#include "platform/DesktopServices.h"
#include "ui/kit/BoundedImageReader.h"
#include "ui/kit/DocumentationHTML.h"

namespace pelorin {

namespace {

// The image written into a data: address ("data:image/png;base64,..."),
// read no larger than bound.
QVariant dataImage(const QUrl& url, const QSize& bound) {
    const QByteArray whole = url.toEncoded(QUrl::FullyEncoded);
    const qsizetype comma = whole.indexOf(',');
    if (comma < 0) return {};
    const QByteArray head = whole.left(comma);
    // Base64 text may arrive with percent escapes, such as %2B for +, so they are undone before
    // decoding.
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    const QByteArray bytes = head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    QImage image = BoundedImageReader::fromData(bytes, bound).image;
    if (image.isNull()) return {};
    return image;
}

}  // namespace

DocumentationBrowser::DocumentationBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Left on, the view would load the clicked address itself as its next page.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(12);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { followLink(link); });
}

void DocumentationBrowser::setDocumentation(const QString& html, const QUrl& baseURL) {
    baseURL_ = baseURL;
    setHtml(DocumentationHTML::sanitized(html));
}

QVariant DocumentationBrowser::loadResource(int type, const QUrl& name) {
    if (!DocumentationHTML::isLocalResource(name)) return {};
    if (name.scheme().toLower() == "data") {
        if (type != QTextDocument::ImageResource) return {};
        // A picture is never drawn larger than the screen it is on.
        const QScreen* shown = screen();
        // Logical size times pixel ratio gives device pixels: 1440 x 900 at ratio 2 allows 2880 x
        // 1800.
        const QSize bound = shown ? (QSizeF(shown->size()) * shown->devicePixelRatio()).toSize() : QSize();
        return dataImage(name, bound);
    }
    return QTextBrowser::loadResource(type, name);
}

bool DocumentationBrowser::followLink(const QUrl& link) {
    // Tested before resolving: against a base address, #name would become a full address and open
    // in the browser instead of scrolling.
    if (link.scheme().isEmpty() && link.host().isEmpty() && link.path().isEmpty()) {
        if (link.hasFragment()) scrollToAnchor(link.fragment());
        return false;
    }
    const QUrl resolved = baseURL_.isValid() ? baseURL_.resolved(link) : link;
    // A relative link without a valid base still has no scheme, so it stops here.
    if (!DocumentationHTML::opensInBrowser(resolved)) return false;
    return DesktopServices::shared().openURL(resolved.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace pelorin
