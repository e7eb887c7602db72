#include "ui/settings/PSSectionHeaderView.h"

#include <QGridLayout>
#include <QLabel>

#include "ui/kit/LinkButton.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/NoDragImageView.h"
#include "ui/kit/Palette.h"
#include "ui/settings/PSSectionView.h"

namespace pelorin {

PSSectionHeaderView::PSSectionHeaderView(PSSectionView* section, QWidget* parent)
    : QWidget(parent), section_(section) {
    setObjectName("sectionHeader");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 0, 2, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    int column = 0;
    if (!section->iconImage().isNull()) {
        image_ = new NoDragImageView(this);
        image_->setObjectName("sectionIcon");
        image_->setFixedSize(24, 24);
        image_->setPixmap(section->iconImage().pixmap(24, 24, QIcon::Normal));
        grid->addWidget(image_, 0, column++, Qt::AlignLeft | Qt::AlignVCenter);
    }
    title_ = new QLabel(section->title().value_or(QString()), this);
    title_->setObjectName("sectionTitle");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 22.0 / 13.0);
    titleFont.setWeight(QFont::Light);
    title_->setFont(titleFont);
    title_->setTextInteractionFlags(Qt::NoTextInteraction);
    title_->setFocusPolicy(Qt::NoFocus);
    title_->setMinimumWidth(40);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(title_, 0, column, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnStretch(column, 1);
    if (LinkButton* link = section->accessoryLinkButton()) {
        link_ = link;
        link_->setParent(this);
        link_->setMaximumWidth(150);
        link_->show();
        grid->addWidget(link_, 0, column + 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (section->subtitle()) {
        subtitle_ = new QLabel(*section->subtitle(), this);
        subtitle_->setObjectName("sectionSubtitle");
        subtitle_->setWordWrap(true);
        subtitle_->setTextInteractionFlags(Qt::NoTextInteraction);
        subtitle_->setFocusPolicy(Qt::NoFocus);
        LookFollower::paint(subtitle_, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
        grid->addWidget(subtitle_, 1, 0, 1, column + 2);
    }
}

}  // namespace pelorin
