/*
 * Builds the Terser page once and carries its edits along two paths. The mangle switch and the two
 * text fields are bound to settings keys through bindings_, while the general checkboxes and the
 * table rows call storeTerserFlag with a target worked out at each edit, so they follow the
 * current mode and project. sectionViews binds the fields anew and refills both the checkboxes and
 * the table. reloadTableDataAndView refills the table alone, after a search or a change of
 * showDescriptions_.
 */
#include "ui/settings/tools/TerserSettingsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "ui/kit/ColumnFlowLayout.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/tools/LintSettingRows.h"
#include "ui/settings/tools/LintSettingsTable.h"

namespace pelorin {

namespace {

// flag is both the name passed to storeTerserFlag and the key in general_; outlet becomes the
// checkbox's object name.
struct General {
    const char* flag;
    const char* outlet;
    const char* title;
};
constexpr General kGeneral[] = {
    {"module", "moduleCheckbox", "Module (ES6 Module Code)"},
    {"toplevel", "topLevelCheckbox", "Top Level (Drop Unused Top-Level Names)"},
    {"warnings", "warnCheckbox", "Show Warnings"},
    {"keep_classnames", "keepClassNamesCheckbox", "Keep Class Names"},
    {"keep_fnames", "keepFunctionNamesCheckbox", "Keep Function Names"},
    {"ie8", "ie8Checkbox", "Support IE8"},
    {"safari10", "safari10Checkbox", "Work Around Safari 10 Bugs"},
};

}  // namespace

TerserSettingsPage::TerserSettingsPage(SettingsAppController& app) : SettingsPage(app) {
    intro_ = makeSection("introSectionView");
    intro_->setTitle(QString("TerserJS"));
    intro_->setSubtitle(
        QString("Minifies JavaScript, including output from other compilers such as CoffeeScript and Babel."));
    intro_->setIconImageNamed("toolIcon-terser");
    intro_->setDocumentationTopic("terser");
    // Two columns where they fit, one on a narrow page.
    auto* grid = new ColumnFlowLayout(2);
    for (const General& g : kGeneral) {
        auto* box = new QCheckBox(g.title, intro_);
        box->setObjectName(g.outlet);
        grid->addWidget(box);
        const std::string flag = g.flag;
        // The signal is clicked, not toggled: setChecked in sectionViews does not emit it, so
        // showing stored values writes nothing back. The -1 marks a flag that carries no number.
        QObject::connect(box, &QCheckBox::clicked, box, [this, flag](bool on) { storeTerserFlag(target(), flag, on, -1); });
        general_[flag] = box;
    }
    intro_->contentLayout()->addLayout(grid);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    mangler_ = new QCheckBox("Mangle Names", intro_);
    mangler_->setObjectName("manglerCheckbox");
    form->addRow(QString(), mangler_);
    reservedNames_ = new QLineEdit(intro_);
    reservedNames_->setObjectName("reservedNamesTextField");
    reservedNames_->setPlaceholderText("Names the mangler keeps, comma-separated");
    reservedNames_->setMinimumWidth(280);
    form->addRow("Reserved Names:", reservedNames_);
    defines_ = new QLineEdit(intro_);
    defines_->setObjectName("defineStringTextField");
    defines_->setPlaceholderText("DEBUG=false, VERSION=\"1.0\"");
    defines_->setMinimumWidth(280);
    form->addRow("Global Definitions:", defines_);
    intro_->contentLayout()->addSpacing(6);
    intro_->contentLayout()->addLayout(form);

    search_ = makeSection("searchSectionView");
    search_->setMarginTop(13);
    search_->setMarginBottom(0);
    searchField_ = LintSettingsTable::addSearchField(search_, "Search Terser Options", [this] { reloadTableDataAndView(); });

    tableSection_ = makeSection("tableWrapperSectionView");
    table_ = LintSettingsTable::addToSection(tableSection_, LintSettingsTable::Kind::terser);
    // Switching a row passes on the number it already has, and typing a number passes on its
    // active state, so neither edit loses the other half of the flag.
    table_->setHandlers({
        [this](const LintSettingRow& row, bool active) { storeTerserFlag(target(), row.name, active, row.flagValue); },
        [this](const LintSettingRow& row, const QString& text) {
            // A blank field stores 0, and so does text that is no number, because toLongLong
            // returns 0 when it fails. "3" stores 3.
            storeTerserFlag(target(), row.name, row.active, text.trimmed().isEmpty() ? 0 : text.toLongLong());
        },
        {},
        [this] {
            showDescriptions_ = !showDescriptions_;
            reloadTableDataAndView();
        },
    });
}

TerserSettingsPage::~TerserSettingsPage() = default;

QCheckBox* TerserSettingsPage::generalCheckbox(const std::string& flag) const {
    auto it = general_.find(flag);
    return it == general_.end() ? nullptr : it->second;
}

LintSettingsTarget TerserSettingsPage::target() const {
    // 0 selects the project and 1 the defaults of new projects. The value is built on each call,
    // so no handler holds on to the settings of a project selected earlier.
    return {activeSettingsMode() == PSMode::projectSettings ? 0 : 1, appController().selectedProjectSettings(),
            &appController().defaults()};
}

std::vector<PSSectionView*> TerserSettingsPage::sectionViews() {
    // For another category the page gives no sections and leaves its bindings as they are, so the
    // category has to be set before this call.
    if (activeCategory() != PSCategories::terser) return {};
    bindings_.unbindAll();
    if (std::shared_ptr<SettingsBindingTarget> t = bindingTarget()) {
        bindings_.bind(reservedNames_, *t, "uglifyReservedNamesString");
        bindings_.bind(defines_, *t, "uglifyDefinesString");
        bindings_.bind(mangler_, *t, "uglifyMangleNames");
    }
    std::map<std::string, bool> values;
    // One call gives the rows that match the search and, through values, the state of the general
    // flags, which have no rows of their own.
    table_->setRows(terserRows(target(), searchField_->text().toStdString(), &values), showDescriptions_);
    // A flag missing from values is added by operator[] as false, so its box shows unchecked.
    for (const auto& [flag, box] : general_) box->setChecked(values[flag]);
    return {intro_, search_, tableSection_};
}

void TerserSettingsPage::didResignActiveStatus() { bindings_.unbindAll(); }

void TerserSettingsPage::reloadTableDataAndView() {
    // The values map is left out here, so a search or a description toggle does not touch the
    // general checkboxes.
    table_->setRows(terserRows(target(), searchField_->text().toStdString()), showDescriptions_);
}

}  // namespace pelorin
