/*
 * Makes the title row of one section. The title is read once, in the constructor, so a later
 * setTitle on the section does not change the label; a section without a title gives a blank row.
 */
#include "ui/inspectors/SegmentedInspectorSectionHeaderView.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/inspectors/SegmentedInspectorSectionView.h"

namespace pelorin {

SegmentedInspectorSectionHeaderView::SegmentedInspectorSectionHeaderView(
    SegmentedInspectorSectionView& section, QWidget* parent)
    : QWidget(parent), title_(new QLabel(section.title().value_or(QString()), this)) {
    setObjectName("settingsSectionTitleRow");
    title_->setObjectName("sectionTitle");
    // Plain text shows a title's angle brackets as typed instead of reading them as markup.
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPixelSize(13);
    font.setBold(true);
    title_->setFont(font);
    setFixedHeight(22);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title_);
}

}  // namespace pelorin
