/*
 * Tells a click from a hold or a drag on one button. A left press sets isMouseDown_ and starts a
 * timer; the timer or a mouse move opens the browsers menu, and a release without a menu sends
 * clicked(). menu_ is non-null just while the menu is up, and both ways of opening test it so that
 * a press gets one menu.
 */
#include "ui/kit/PreviewButton.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace pelorin {

PreviewButton::PreviewButton(QWidget* parent) : FreestandingImageButton(parent) {
    setImage(KitImage::named(QStringLiteral("preview-button")));
    alignImageToEdge(edgeTop);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Preview"));
}

void PreviewButton::setBrowsers(std::function<std::vector<PreviewBrowser::Installed>()> browsers) {
    browsers_ = std::move(browsers);
}

void PreviewButton::setPreviewInBrowser(std::function<void(const PreviewBrowser&)> preview) {
    previewInBrowser_ = std::move(preview);
}

void PreviewButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setDown(true);
    isMouseDown_ = true;
    // The timer is dropped if the button is destroyed first. menu_ is tested because a drag may
    // have opened the menu before the time ran out.
    QTimer::singleShot(holdMilliseconds, this, [this] {
        if (isMouseDown_ && !menu_) showMenu();
    });
}

void PreviewButton::mouseMoveEvent(QMouseEvent* event) {
    if (!isMouseDown_ || !(event->buttons() & Qt::LeftButton)) return;
    if (!menu_) showMenu();
}

void PreviewButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool wasDown = isMouseDown_;
    isMouseDown_ = false;
    setDown(false);
    // wasDown is already false when the menu has closed before the release, so that release sends
    // no click either.
    if (menu_ || !wasDown) return;
    emit clicked(false);
}

void PreviewButton::showMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("previewBrowsersMenu"));
    // The browsers are asked for at each opening, so the list is current.
    for (const PreviewBrowser::Installed& browser : browsers_ ? browsers_() : std::vector<PreviewBrowser::Installed>{}) {
        QAction* item = menu_->addAction(QString::fromStdString(browser.name));
        // Copied for the lambda, which runs after the list is gone.
        const std::string identifier = browser.identifier;
        connect(item, &QAction::triggered, this, [this, identifier] {
            if (previewInBrowser_) previewInBrowser_(PreviewBrowser(identifier));
        });
    }
    if (menu_->isEmpty()) menu_->addAction(QStringLiteral("No Browsers Found"))->setEnabled(false);
    connect(menu_, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
    menu_->popup(mapToGlobal(QPoint(width(), height())));
}

void PreviewButton::menuDidClose() {
    setDown(false);
    // Deleted later because this runs inside the menu's own aboutToHide signal.
    if (menu_) menu_->deleteLater();
    menu_ = nullptr;
    isMouseDown_ = false;
}

}  // namespace pelorin
