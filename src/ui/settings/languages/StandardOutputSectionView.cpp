/*
 * Lays out the Output section's controls and leaves their language-dependent texts, bindings and
 * actions to the page that owns it. The layout is built once in the constructor, and
 * setRadioStates() is the way to show which path option is active.
 */
#include "ui/settings/languages/StandardOutputSectionView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/kit/LinkButton.h"
#include "ui/settings/PSSectionDivider.h"

namespace pelorin {

StandardOutputSectionView::StandardOutputSectionView(QWidget* parent) : PSSectionView(parent) {
    setObjectName("outputSectionView");
    QVBoxLayout* content = contentLayout();

    outputAction_ = new QComboBox(this);
    outputAction_->setObjectName("outputActionPopUpButton");
    // The items start without text; the tags 0, 1 and 2 stored as their data are what the page
    // uses to find and title them for each language.
    for (int tag = 0; tag < 3; ++tag) outputAction_->addItem(QString(), tag);
    content->addWidget(outputAction_);
    content->addWidget(new PSSectionDivider(this));

    // The fields show the language's own values; a grey example in an empty
    // field would read as a value (and a stylesheet's one at that).
    auto* where = new QLabel("Output Path:", this);
    content->addWidget(where);
    // The radio buttons are set by code, not by clicks on their own.
    auto* radios = new QButtonGroup(this);
    radios->setExclusive(false);
    radio1_ = new QRadioButton(this);
    radio1_->setObjectName("outputPathRadioButton1");
    // Qt makes radio buttons with the same parent exclusive by default and then refuses to uncheck
    // the active one. With this off on all three, setRadioStates() can set each freely, even to
    // none checked.
    radio1_->setAutoExclusive(false);
    content->addWidget(radio1_);

    auto* relativeRow = new QHBoxLayout;
    radio2_ = new QRadioButton("Relative path:", this);
    radio2_->setObjectName("outputPathRadioButton2");
    radio2_->setAutoExclusive(false);
    relativePath_ = new QLineEdit(this);
    relativePath_->setObjectName("relativeToPathTextField");
    relativeRow->addWidget(radio2_);
    relativeRow->addWidget(relativePath_, 1);
    content->addLayout(relativeRow);
    auto* fromRow = new QHBoxLayout;
    fromRow->addSpacing(24);
    fromRow->addWidget(new QLabel("from", this));
    relativeTo_ = new QComboBox(this);
    relativeTo_->setObjectName("relativeToPopUpButton");
    // Two blank items hold positions 0 and 1, which the page titles and translates into path
    // styles. Their order must not change.
    relativeTo_->addItem(QString());
    relativeTo_->addItem(QString());
    fromRow->addWidget(relativeTo_, 1);
    content->addLayout(fromRow);

    auto* replaceRow = new QHBoxLayout;
    radio3_ = new QRadioButton("In the source folder, replace", this);
    radio3_->setObjectName("outputPathRadioButton3");
    radio3_->setAutoExclusive(false);
    replace1_ = new QLineEdit(this);
    replace1_->setObjectName("replacePathComponentTextField1");
    replace2_ = new QLineEdit(this);
    replace2_->setObjectName("replacePathComponentTextField2");
    replaceRow->addWidget(radio3_);
    replaceRow->addWidget(replace1_, 1);
    replaceRow->addWidget(new QLabel("with", this));
    replaceRow->addWidget(replace2_, 1);
    content->addLayout(replaceRow);
    content->addWidget(new PSSectionDivider(this));

    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(new QLabel("Output filename:", this));
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName("outputPathFilenamePatternTextField");
    patternRow->addWidget(pattern_, 1);
    content->addLayout(patternRow);

    auto* buttons = new QHBoxLayout;
    // The link and the Apply button do nothing by themselves; the page connects to both.
    buildFolderLink_ = LinkButton::linkButton("Build Folder Options", Qt::AlignLeft, std::nullopt, this);
    buildFolderLink_->setObjectName("buildFolderOptionsLink");
    buttons->addWidget(buildFolderLink_);
    buttons->addStretch(1);
    apply_ = new QPushButton("Apply", this);
    apply_->setObjectName("applyOutputPathChangesButton");
    buttons->addWidget(apply_);
    content->addLayout(buttons);
}

// Sets all three together, so a caller passes the complete state: (false, true, false) leaves just
// the relative path option on. setChecked() does not send clicked, which the page listens to, so
// calling this from a click handler does not start that handler again.
void StandardOutputSectionView::setRadioStates(bool first, bool second, bool third) {
    radio1_->setChecked(first);
    radio2_->setChecked(second);
    radio3_->setChecked(third);
}

}  // namespace pelorin
