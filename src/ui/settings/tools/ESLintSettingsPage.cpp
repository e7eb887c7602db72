/*
 * Builds the ESLint pane once and refills it when the settings list asks for its sections. The
 * constructor lays out the controls; sectionViews binds the fields to the current settings, ticks
 * the environment boxes from the stored mask and loads the rule table. Edits in the table and the
 * boxes go straight to the store functions of LintSettingRows, with a target() made at that moment
 * so that they follow the current mode and project. didResignActiveStatus drops the bindings and
 * empties the table, so sectionViews has to run again before the page shows rules.
 */
#include "ui/settings/tools/ESLintSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "ui/kit/ColumnFlowLayout.h"
#include "ui/kit/DocsPopover.h"
#include "ui/kit/LinkButton.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/tools/LintSettingRows.h"
#include "ui/settings/tools/LintSettingsTable.h"

namespace pelorin {

namespace {

// The tag travels as the item's user data and is independent of its position: the second
// configuration choice sits at index 1 but carries 2. Reordering the items therefore leaves the
// tags unchanged.
void addItems(QComboBox* popUp, std::initializer_list<std::pair<const char*, qlonglong>> items) {
    for (const auto& [title, tag] : items) popUp->addItem(title, tag);
}

}  // namespace

ESLintSettingsPage::ESLintSettingsPage(SettingsAppController& app) : SettingsPage(app) {
    globals_ = makeSection("globalsSectionView");
    globals_->setTitle(QString("ESLint"));
    globals_->setSubtitle(QString("An insanely customizable JavaScript syntax checker."));
    globals_->setIconImageNamed("toolIcon-esLint");
    globals_->setDocumentationTopic("eslint");
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    configHandling_ = new QComboBox(globals_);
    configHandling_->setObjectName("disabledSettingsConfigFileHandlingTypePopUpButton");
    addItems(configHandling_, {{"Use These Settings", 0}, {"Use the Project's Own ESLint Configuration", 2}});
    form->addRow("Configuration:", configHandling_);
    sourceType_ = new QComboBox(globals_);
    sourceType_->setObjectName("sourceTypePopUpButton");
    addItems(sourceType_, {{"Module When the File Is One", 0}, {"Always Module", 1}, {"Not Specified", 2}});
    form->addRow("Source Type:", sourceType_);
    ecmaVersion_ = new QComboBox(globals_);
    ecmaVersion_->setObjectName("ecmaVersionPopUpButton");
    addItems(ecmaVersion_, {{"Latest", 0},  {"ES5", 5},    {"ES2015", 2015}, {"ES2016", 2016}, {"ES2017", 2017},
                            {"ES2018", 2018}, {"ES2019", 2019}, {"ES2020", 2020}, {"ES2021", 2021}, {"ES2022", 2022},
                            {"ES2023", 2023}, {"ES2024", 2024}, {"ES2025", 2025}});
    form->addRow("ECMAScript Version:", ecmaVersion_);
    customGlobals_ = new QLineEdit(globals_);
    customGlobals_->setObjectName("customGlobalsTextField");
    customGlobals_->setPlaceholderText("Comma-separated names");
    customGlobals_->setMinimumWidth(260);
    form->addRow("Custom Globals:", customGlobals_);
    globals_->contentLayout()->addLayout(form);
    auto* envTitle = new QLabel("Environments:", globals_);
    globals_->contentLayout()->addSpacing(6);
    globals_->contentLayout()->addWidget(envTitle);
    // Up to four columns, as many as the page holds.
    auto* grid = new ColumnFlowLayout(4);
    const std::vector<EsLintEnvironment>& all = esLintEnvironments();
    // The position in esLintEnvironments() is also the bit in the stored mask and the index into
    // environments_. That array has 25 places and is indexed unchecked here, so a longer list
    // needs a larger array first.
    for (std::size_t bit = 0; bit < all.size(); ++bit) {
        auto* box = new QCheckBox(all[bit].name, globals_);
        box->setObjectName(all[bit].outlet);
        grid->addWidget(box);
        // clicked fires for the user's own clicks but not for setChecked, so refilling the boxes
        // in sectionViews does not write the mask back.
        QObject::connect(box, &QCheckBox::clicked, box,
                         [this, bit](bool on) { storeEsLintEnvironment(target(), static_cast<int>(bit), on); });
        environments_[bit] = box;
    }
    globals_->contentLayout()->addLayout(grid);

    search_ = makeSection("searchSectionView");
    search_->setMarginTop(13);
    search_->setMarginBottom(0);
    searchField_ = LintSettingsTable::addSearchField(search_, "Search ESLint Rules", [this] { reloadTableDataAndView(); });

    tableSection_ = makeSection("tableWrapperSectionView");
    table_ = LintSettingsTable::addToSection(tableSection_, LintSettingsTable::Kind::esLint);
    // The store function takes a rule's state and its option text together, so the first two
    // handlers pass the edited half and take the other half from the row.
    table_->setHandlers({
        [this](const LintSettingRow& row, bool active) {
            storeEsLintRule(target(), row.name, active, row.optionString);
        },
        [this](const LintSettingRow& row, const QString& text) {
            storeEsLintRule(target(), row.name, row.active, text.toStdString());
        },
        [this](const LintSettingRow& row, QWidget* anchor) { showRuleDocumentation(row, anchor); },
        [this] { toggleDescriptions(); },
    });
}

ESLintSettingsPage::~ESLintSettingsPage() = default;

LintSettingsTarget ESLintSettingsPage::target() const {
    // The mode of the moment: the settings list's, as the inspector set it.
    return {activeSettingsMode() == PSMode::projectSettings ? 0 : 1, appController().selectedProjectSettings(),
            &appController().defaults()};
}

std::vector<PSSectionView*> ESLintSettingsPage::sectionViews() {
    // Returns before the bindings are touched when another category is showing.
    if (activeCategory() != PSCategories::esLint) return {};
    // Old bindings go first, since the mode or project may have changed since the last call.
    // Without a binding target the fields stay unbound, while the boxes and the table below are
    // still refreshed.
    bindings_.unbindAll();
    if (std::shared_ptr<SettingsBindingTarget> t = bindingTarget()) {
        bindings_.bind(customGlobals_, *t, "jsCheckerReservedNamesString");
        bindings_.bind(sourceType_, *t, "esLintSourceType");
        bindings_.bind(ecmaVersion_, *t, "esLintECMAVersion");
        bindings_.bind(configHandling_, *t, "esLintConfigFileHandlingType");
    }
    const std::int64_t mask = esLintEnvironmentsMask(target());
    // A mask of 5 (binary 101) ticks boxes 0 and 2 and clears the others.
    for (std::size_t bit = 0; bit < environments_.size(); ++bit) environments_[bit]->setChecked((mask >> bit) & 1);
    reloadTableDataAndView();
    return {globals_, search_, tableSection_};
}

void ESLintSettingsPage::didResignActiveStatus() {
    // The search text stays in its field, so the next sectionViews filters by it again.
    table_->setRows({}, showDescriptions_);
    bindings_.unbindAll();
}

void ESLintSettingsPage::showRuleDocumentation(const LintSettingRow& row, QWidget* anchor) {
    const QString address = QString::fromStdString(row.documentationURL);
    // Web pages only: the master list is ours, but nothing else is fetched.
    if (!LinkButton::opensInBrowser(address)) return;
    // Created at the first request and reused afterwards; the page owns it.
    if (!docsPopover_) {
        docsPopover_ = std::make_unique<DocsPopover>();
        docsPopover_->setObjectName("ruleDocumentationPopover");
    }
    docsPopover_->showPage(anchor ? anchor : table_, address, "ESLint Documentation",
                           "Downloading Documentation");
}

void ESLintSettingsPage::reloadTableDataAndView() {
    table_->setRows(esLintRows(target(), searchField_->text().toStdString()), showDescriptions_);
}

void ESLintSettingsPage::toggleDescriptions() {
    showDescriptions_ = !showDescriptions_;
    // Hands the table its own rows back instead of rebuilding them from the settings, since the
    // choice affects how rows are shown and not which ones.
    table_->setRows(table_->rows(), showDescriptions_);
}

}  // namespace pelorin
