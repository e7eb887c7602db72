#include "ui/settings/PSSectionView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/kit/KitImage.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Palette.h"

namespace pelorin {

PSSectionView::PSSectionView(QWidget* parent) : QWidget(parent) {
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(14, 12, 14, 12);
    content_->setSpacing(8);
}

void PSSectionView::setAccessoryLinkButton(LinkButton* button) {
    // A link no heading shows is the section's own.
    if (link_ && link_ != button && (!link_->parent() || link_->parent() == this)) delete link_.data();
    link_ = button;
}

void PSSectionView::setDocumentationTopic(const QString& topic) {
    setDocumentationAddress(helpPageAddress(topic));
}

void PSSectionView::setDocumentationAddress(const QString& address) {
    LinkButton* link = LinkButton::linkButton("Documentation", Qt::AlignRight, address);
    link->setObjectName("documentationLinkButton");
    setAccessoryLinkButton(link);
}

void PSSectionView::setIconImageNamed(const QString& name) {
    const KitImage image = KitImage::named(name);
    if (image.isNull()) {
        icon_ = QIcon();
        return;
    }
    // Drawn for both pixel ratios the window is shown at.
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = QPixmap::fromImage(image.image(QSizeF(24, 24), ratio));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    icon_ = icon;
}

QString PSSectionView::helpPageAddress(const QString& topic) {
    return QStringLiteral("https://mirrowdale.com/help/") + topic + QStringLiteral("/");
}

void PSSectionView::setDrawsBorder(bool draws) {
    drawsBorder_ = draws;
    update();
}

void PSSectionView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    update();
}

void PSSectionView::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    painter.fillPath(path, drawsBackground_ ? colours.appSecondaryPaneBackgroundColor
                                            : colours.appTertiaryPaneBackgroundColor);
    if (drawsBorder_) {
        painter.setPen(QPen(colours.quaternaryLabelColor, 1));
        painter.drawPath(path);
    }
}

}  // namespace pelorin
