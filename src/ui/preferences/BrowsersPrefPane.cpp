/*
 * Builds the pane's controls from the stored preferences and writes each choice back to them as
 * soon as the user makes it. Data flows in once, in the constructor, and out through the signal
 * handlers; nothing here watches for later changes made elsewhere. syncEvents() and eventBoxes_
 * share one index, so entry i of the table describes box i both when the mask is loaded and when
 * it is rebuilt.
 */
#include "ui/preferences/BrowsersPrefPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/ConfigFileRepresentation.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "shared/DefaultsKeys.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/WidgetExtensions.h"
#include "ui/preferences/PrefPaneForm.h"

namespace pelorin {

// The bits are the stored form of the choice, so changing one changes the meaning of masks already
// saved. The order decides only where a box stands in the grid; the length must match eventBoxes_.
const std::array<BrowsersPrefPane::SyncEvent, 6>& BrowsersPrefPane::syncEvents() {
    static const std::array<SyncEvent, 6> events{{
        {1, "syncEventClickCheckbox", "Clicks"},
        {2, "syncEventInputCheckbox", "Typing in fields"},
        {8, "syncEventFocusCheckbox", "Focus"},
        {16, "syncEventBlurCheckbox", "Blur"},
        {32, "syncEventKeydownCheckbox", "Key down"},
        {64, "syncEventKeyUpCheckbox", "Key up"},
    }};
    return events;
}

BrowsersPrefPane::BrowsersPrefPane(UserDefaults& defaults, const std::vector<PreviewBrowser::Installed>& browsers,
                                   QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    setObjectName("browsersPrefPane");
    const auto [column, form] = makePrefPaneForm(this);

    previewBrowserPopUpButton_ = new QComboBox(this);
    previewBrowserPopUpButton_->setObjectName("previewBrowserPopUpButton");
    previewBrowserPopUpButton_->setMinimumWidth(220);
    const auto addBrowser = [this](const QString& title, const QString& identifier) {
        // The identifier goes in twice: addItem puts it under the default user role, which
        // previewBrowserChosen reads, and setItemData puts it under kItemIdentifierRole.
        previewBrowserPopUpButton_->addItem(title, identifier);
        previewBrowserPopUpButton_->setItemData(previewBrowserPopUpButton_->count() - 1, identifier,
                                                kItemIdentifierRole);
    };
    addBrowser("System Default", QString(PreviewBrowser::systemDefaultIdentifier.data()));
    previewBrowserPopUpButton_->insertSeparator(1);
    for (const PreviewBrowser::Installed& browser : browsers)
        addBrowser(QString::fromStdString(browser.name), QString::fromStdString(browser.identifier));
    // The stored browser when it is still there, else the first item;
    // nothing is written back.
    const std::string sought = defaults_.stringForKey(DefaultsKeys::previewBrowser)
                                   .value_or(std::string(PreviewBrowser::systemDefaultIdentifier));
    previewBrowserPopUpButton_->setCurrentIndex(0);
    selectItemWithIdentifier(*previewBrowserPopUpButton_, QString::fromStdString(sought));
    // activated reports only the user's picks, so the index changes made while the pane is built
    // store nothing.
    connect(previewBrowserPopUpButton_, &QComboBox::activated, this, [this](int i) { previewBrowserChosen(i); });
    form->addRow("Preview in:", previewBrowserPopUpButton_);

    browserSyncCheckbox_ = new QCheckBox("Sync events between browsers previewing a project", this);
    browserSyncCheckbox_->setObjectName("browserSyncCheckbox");
    browserSyncCheckbox_->setChecked(defaults_.boolForKey(DefaultsKeys::browserSyncEnabled));
    // Connected after setChecked, so that loading the stored state does not write it back.
    connect(browserSyncCheckbox_, &QCheckBox::toggled, this,
            [this](bool on) { defaults_.set(DefaultsKeys::browserSyncEnabled, Value(on)); });
    form->addRow("Browser sync:", browserSyncCheckbox_);

    auto* eventsBox = new QWidget(this);
    auto* grid = new QGridLayout(eventsBox);
    grid->setContentsMargins(20, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    const std::int64_t mask = defaults_.integerForKey(DefaultsKeys::browserSyncEventsMask);
    for (std::size_t i = 0; i < syncEvents().size(); ++i) {
        const SyncEvent& event = syncEvents()[i];
        auto* box = new QCheckBox(event.title, eventsBox);
        box->setObjectName(event.outlet);
        // A stored mask of 9 is 1 + 8 and ticks Clicks and Focus.
        box->setChecked((mask & event.bit) != 0);
        // The handler reads all six boxes, so it must not run before this loop has filled
        // eventBoxes_. clicked is not sent by setChecked, which keeps loading from calling it.
        connect(box, &QCheckBox::clicked, this, [this] { syncEventCheckboxAction(); });
        // Fills column by column, three rows each: i = 4 (Key down) lands in row 1, column 1.
        grid->addWidget(box, static_cast<int>(i % 3), static_cast<int>(i / 3));
        eventBoxes_[i] = box;
    }
    // toggled reports later changes only, so the first state is set by hand. Turning sync off
    // greys the boxes but leaves their ticks and the stored mask alone.
    eventsBox->setEnabled(browserSyncCheckbox_->isChecked());
    connect(browserSyncCheckbox_, &QCheckBox::toggled, eventsBox, &QWidget::setEnabled);
    form->addRow(QString(), eventsBox);

    LinkButton* help = LinkButton::linkButton("About browser sync", Qt::AlignLeft,
                                              QString(kProductWebAddress) + "/help/browser-sync/", this);
    help->setObjectName("browserSyncHelpButton");
    help->setMinimumWidth(160);
    form->addRow(QString(), help);
    column->addLayout(form);
    column->addStretch(1);
}

BrowsersPrefPane::~BrowsersPrefPane() = default;

void BrowsersPrefPane::previewBrowserChosen(int index) {
    const QVariant identifier = previewBrowserPopUpButton_->itemData(index);
    // The separator carries no identifier and an index of -1 gives an invalid value; neither
    // replaces the stored browser.
    if (index < 0 || !identifier.isValid() || identifier.toString().isEmpty()) return;
    defaults_.set(DefaultsKeys::previewBrowser, Value(identifier.toString().toStdString()));
}

void BrowsersPrefPane::syncEventCheckboxAction() {
    // Built from zero rather than from the stored mask, so a bit without a box, such as 4, does
    // not survive a click. Clicks and Blur alone give 1 + 16 = 17; no box ticked stores 0.
    std::int64_t mask = 0;
    for (std::size_t i = 0; i < syncEvents().size(); ++i)
        if (eventBoxes_[i]->checkState() == Qt::Checked) mask |= syncEvents()[i].bit;
    defaults_.set(DefaultsKeys::browserSyncEventsMask, Value(mask));
}

}  // namespace pelorin
