/*
 * Shows a local HTML page and turns clicks into actions. Loading passes through loadResource,
 * which keeps to the page's folder, while the browser's own link handling is off. A mouse release
 * looks up the link itself, maps it to a web address with addressForLink and then calls close_, as
 * Escape does.
 */
#include "ui/window/WelcomePage.h"

#include <QFile>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QUrl>

#include <iostream>

#include "platform/DesktopServices.h"
#include "platform/Paths.h"

namespace pelorin {

namespace {

std::filesystem::path pageFolder() { return resourcesDirectory() / "splashes" / "firstrun"; }

}  // namespace

WelcomePage::WelcomePage(std::function<void()> close, QWidget* parent)
    : QTextBrowser(parent), close_(std::move(close)) {
    setObjectName("splashWebView");
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // Drags go on to the window, which adds dropped folders.
    setAcceptDrops(false);
    // Drag events of a scroll area arrive at its viewport, a separate widget, so it needs the same
    // setting.
    viewport()->setAcceptDrops(false);
    setSearchPaths({QString::fromStdString(pageFolder().string())});
    setSource(QUrl::fromLocalFile(QString::fromStdString((pageFolder() / "index.html").string())));
    // Escape takes the page away while it shows (Ctrl+W is the window's
    // Close Window command, which closes the page first).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("closeWelcomePageShortcut");
    // The key works wherever in the window the focus is, not just in the page.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (close_) close_();
    });
}

QVariant WelcomePage::loadResource(int type, const QUrl& name) {
    // Only files of the page's own folder; nothing from elsewhere.
    const QString folder = QString::fromStdString(pageFolder().string()) + "/";
    // The slash that ends folder matters twice: resolving keeps "firstrun" as the base, and the
    // prefix test does not match a sibling such as "firstrun2". A relative "../x" resolves to a
    // path outside and fails that test; an absolute address is not resolved here, hence the search
    // for "/../".
    const QUrl resolved = name.isRelative() ? QUrl::fromLocalFile(folder).resolved(name) : name;
    if (!resolved.isLocalFile() || !resolved.toLocalFile().startsWith(folder) || resolved.path().contains("/../"))
        return {};
    return QTextBrowser::loadResource(type, resolved);
}

std::optional<std::string> WelcomePage::addressForLink(const QString& link) {
    const QStringList parts = link.split(QStringLiteral("pn**"));
    if (parts.size() < 2) {
        std::clog << "Invalid custom URL scheme detected. URL string: " << link.toStdString() << std::endl;
        return std::nullopt;
    }
    if (parts[0].compare(QStringLiteral("pelorin3splash://"), Qt::CaseInsensitive) != 0) return std::nullopt;
    const QString& predicate = parts[1];
    if (predicate.compare(QStringLiteral("firstruntwitter"), Qt::CaseInsensitive) == 0) return socialPageURL;
    if (predicate.compare(QStringLiteral("firstruntutorialvideos"), Qt::CaseInsensitive) == 0)
        return tutorialVideosURL;
    std::clog << "Invalid pnsplash:// predicate found. Predicate: " << predicate.toStdString() << std::endl;
    return std::nullopt;
}

void WelcomePage::followLink(const QString& link) {
    if (const std::optional<std::string> address = addressForLink(link))
        DesktopServices::shared().openURL(*address);
}

void WelcomePage::mouseReleaseEvent(QMouseEvent* event) {
    // The link is looked up before the base class handles the release, and close_ comes last
    // because it takes the page away.
    const QString link = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    if (!link.isEmpty()) followLink(link);
    if (close_) close_();
}

}  // namespace pelorin
