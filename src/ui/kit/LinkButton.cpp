/*
 * A title drawn as a link, whose click and context menu both depend on whether linkURL_ holds a
 * value. The clicked() signal leads either to followLink, which passes on web addresses only, or
 * to triggered(). The title is drawn on one line and elided, or wrapped when wrapping is on and
 * the width is too small; the size hints and heightForWidth follow the same switch.
 */
#include "ui/kit/LinkButton.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "platform/DesktopServices.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LinkButton::LinkButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(DrawnControl::systemFont(12, QFont::Medium));
    menu_ = new QMenu(this);
    copyLinkMenuItem_ = menu_->addAction(QStringLiteral("Copy Link"));
    copyLinkMenuItem_->setObjectName(QStringLiteral("copyLinkMenuItem"));
    connect(copyLinkMenuItem_, &QAction::triggered, this, [this] {
        if (linkURL_) QGuiApplication::clipboard()->setText(*linkURL_);
    });
    // The item's state is worked out as the menu opens, so changing the address or the enabled
    // flag need not touch it.
    connect(menu_, &QMenu::aboutToShow, this,
            [this] { copyLinkMenuItem_->setEnabled(isEnabled() && linkURL_.has_value()); });
    // The choice rests on there being an address, not on its being one that opens: a refused or
    // empty address does nothing and does not fall back to triggered().
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (linkURL_) followLink();
        else emit triggered();
    });
    updateCursor();
}

LinkButton::~LinkButton() = default;

LinkButton* LinkButton::linkButton(const QString& title, Qt::Alignment alignment,
                                   const std::optional<QString>& linkURLString, QWidget* parent) {
    auto* button = new LinkButton(parent);
    button->resize(100, 17);
    button->setAlignment(alignment);
    button->setText(title);
    button->setLinkURLString(linkURLString);
    return button;
}

void LinkButton::setLinkURLString(const std::optional<QString>& address) {
    linkURL_ = address;
    // The action carries the address as its data; copying reads linkURL_ itself.
    copyLinkMenuItem_->setData(address ? QVariant(*address) : QVariant());
}

void LinkButton::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

// The menu stays a child of the button, so a caller must not delete it.
QMenu* LinkButton::contextMenu() const { return linkURL_ ? menu_ : nullptr; }

bool LinkButton::opensInBrowser(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QRectF LinkButton::textFrame(QSizeF size, double pointSize) {
    const double height = 1.4 * pointSize;
    // Rounding up puts the top on a whole unit: for a height of 17 and a size of 12 the text is
    // 16.8 high, and the 0.1 left above it becomes 1.
    return {0, std::ceil((size.height() - height) / 2), size.width(), height};
}

QSize LinkButton::sizeHint() const {
    const double width = QFontMetricsF(font()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(width)) + 2, 17};
}

QSize LinkButton::minimumSizeHint() const {
    if (!wordWrap_) return QAbstractButton::minimumSizeHint();
    // Its widest word.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest =
            std::max(widest, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(word))) + 2);
    // An empty title has no words and gives a width of 0.
    return {widest, 17};
}

void LinkButton::setWordWrap(bool wraps) {
    if (wordWrap_ == wraps) return;
    wordWrap_ = wraps;
    // Wrapping, it may be narrower than its title and grows in height.
    QSizePolicy policy = sizePolicy();
    // Minimum keeps the button at least as wide as its hint, the whole title; Preferred lets a
    // layout make it narrower.
    policy.setHorizontalPolicy(wraps ? QSizePolicy::Preferred : QSizePolicy::Minimum);
    policy.setVerticalPolicy(wraps ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
}

int LinkButton::heightForWidth(int width) const {
    if (!wordWrap_) return QAbstractButton::heightForWidth(width);
    const QRect lines =
        QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text());
    return std::max(17, lines.height() + 3);
}

void LinkButton::followLink() {
    // Only web addresses leave the application; a script or a local file
    // named as a link does nothing.
    if (linkURL_ && opensInBrowser(*linkURL_)) DesktopServices::shared().openURL(linkURL_->toStdString());
}

void LinkButton::updateCursor() { setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor); }

void LinkButton::paintEvent(QPaintEvent*) {
    const Palette& p = Palette::current();
    // A press wins over the disabled colour, and the window is asked about last.
    const QColor color = isDown()                              ? p.primaryLabelColor
                         : !isEnabled()                        ? p.quaternaryLabelColor
                         : DrawnControl::isInMainWindow(this) ? p.linkTextColor
                                                               : p.primaryLabelColor;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color);
    // A font set in points has a pixel size of -1, so its point size is used instead.
    const double size = font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF();
    // A wrapping button whose title fits is still drawn by the one-line path below.
    if (wordWrap_ && QFontMetricsF(font()).horizontalAdvance(text()) > width()) {
        painter.drawText(
            QRectF(rect()),
            static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextWordWrap),
            text());
        return;
    }
    const QRectF frame = textFrame(QSizeF(this->size()), size);
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, frame.width());
    painter.drawText(frame, static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop), shown);
}

void LinkButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) updateCursor();
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange) update();
}

void LinkButton::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = contextMenu()) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    // Without an address the event is left for the parent widget, which may have a menu of its
    // own.
    event->ignore();
}

}  // namespace pelorin
