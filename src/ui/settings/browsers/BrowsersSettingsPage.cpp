/*
 * Lets the user edit the browserslist query and shows the coverage worked out for it. A binding
 * ties the field to the setting, and sectionViews() makes that binding before it asks for
 * coverage. Each run starts in updateCoverageSection() and ends in apply(), which fills the
 * labels, bars and table and may start one more run. running_, runningQuery_ and fieldRunPending_
 * carry the state between the two: they keep runs from overlapping and remember that the field has
 * moved on.
 */
#include "ui/settings/browsers/BrowsersSettingsPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iostream>

#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/SettingsSyncer.h"
#include "platform/DesktopServices.h"
#include "platform/UserDefaults.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SimpleProgressBarView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

namespace {
// The binding, the app's defaults and the shipped defaults all look the setting up by this one
// key.
constexpr const char* kQueryKey = "browserslistString";
// Serves as the field's placeholder, and as the default query when the shipped defaults hold no
// string under the key.
constexpr const char* kShippedQuery = ">0.2%, last 2 versions, Firefox ESR, not dead";
}  // namespace

BrowsersSettingsPage::BrowsersSettingsPage(SettingsAppController& appController,
                                           std::optional<std::string> localeRegion)
    : SettingsPage(appController),
      localeRegion_(std::move(localeRegion)),
      intro_(makeSection("introSectionView")),
      coverage_(makeSection("coverageSectionView")) {
    intro_->setTitle(QString("Target Browsers"));
    intro_->setSubtitle(
        QString("Specify which browsers this project must support. Tools like Autoprefixer and Babel "
                "use this information to auto-configure themselves."));
    intro_->setDocumentationTopic("target-browsers");
    auto* line = new QHBoxLayout;
    query_ = new QLineEdit(intro_);
    query_->setObjectName("browserslistTextField");
    query_->setPlaceholderText(kShippedQuery);
    QObject::connect(query_, &QLineEdit::returnPressed, query_, [this] { textFieldAction(); });
    // A query put into the field by its binding (the setting changed
    // elsewhere) shows its own coverage; one being typed waits for Return.
    QObject::connect(query_, &QLineEdit::textChanged, query_, [this] {
        // QLineEdit sets its modified flag on user edits and clears it in setText(), which is how
        // the two sources are told apart.
        if (!query_->isModified()) coverageForField();
    });
    line->addWidget(query_, 1);
    restore_ = new QPushButton("Restore Default", intro_);
    restore_->setObjectName("restoreDefaultButton");
    QObject::connect(restore_, &QPushButton::clicked, restore_,
                     [this] { restoreDefaultBrowserStringAction(); });
    line->addWidget(restore_);
    intro_->contentLayout()->addLayout(line);
    auto* help = new QPushButton("Query Syntax\u2026", intro_);
    help->setObjectName("syntaxHelpButton");
    help->setFlat(true);
    QObject::connect(help, &QPushButton::clicked, help, [] {
        DesktopServices::shared().openURL("https://github.com/browserslist/browserslist#best-practices");
    });
    auto* helpLine = new QHBoxLayout;
    helpLine->addStretch(1);
    helpLine->addWidget(help);
    intro_->contentLayout()->addLayout(helpLine);

    coverage_->setTitle(QString("Coverage"));
    // Takes the member pointers by reference so that it can fill them in; the label goes above its
    // bar.
    auto bar = [this](SimpleProgressBarView*& view, QLabel*& label, const char* name) {
        view = new SimpleProgressBarView(coverage_);
        view->setObjectName(QString(name) + "BarView");
        label = new QLabel(coverage_);
        label->setObjectName(QString(name) + "TextField");
        coverage_->contentLayout()->addWidget(label);
        coverage_->contentLayout()->addWidget(view);
    };
    bar(globalBar_, globalText_, "global");
    bar(localBar_, localText_, "local");
    table_ = new QTreeWidget(coverage_);
    // Its rows are made in the colours of the look in force: made again.
    LookFollower::follow(table_, [this] {
        // While a run is under way rows_ is empty but the table still shows the former rows;
        // filling it then would blank it.
        if (!rows_.empty()) fillTable();
    });
    table_->setObjectName("browserTableView");
    table_->setColumnCount(2);
    table_->setHeaderHidden(true);
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFrameShape(QFrame::NoFrame);
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coverage_->contentLayout()->addWidget(table_);
    globalText_->setText(QString::fromStdString(BrowserCoverage::worldwideText(0)));
    // No country is known before the first result, so the text names none.
    localText_->setText("0.0% of users locally");
}

// The run holds alive_ weakly and calls its done callback only while the flag holds, so a run that
// ends after the page is gone does not reach apply().
BrowsersSettingsPage::~BrowsersSettingsPage() { *alive_ = false; }

std::string BrowsersSettingsPage::defaultQuery() {
    const Value::Dictionary& shipped = SettingsSyncer::canonicalDefaults();
    auto found = shipped.find(kQueryKey);
    if (found != shipped.end() && found->second.isString()) return *found->second.stringPtr();
    return kShippedQuery;
}

std::vector<PSSectionView*> BrowsersSettingsPage::sectionViews() {
    // Bind first: the field must hold the setting's query before its coverage is asked for. If
    // filling the field already started a run through textChanged, the call below returns at once.
    if (std::shared_ptr<SettingsBindingTarget> target = bindingTarget())
        bindings_.bind(query_, *target, kQueryKey);
    updateCoverageSection(query_->text().toStdString());
    return {intro_, coverage_};
}

// Empties the table but does not stop a run under way; running_ stays set until apply().
void BrowsersSettingsPage::didResignActiveStatus() {
    bindings_.unbind(query_);
    rows_.clear();
    fillTable();
}

void BrowsersSettingsPage::textFieldAction() {
    endEditing();
    coverageForField();
}

void BrowsersSettingsPage::coverageForField() {
    const std::string query = query_->text().toStdString();
    if (running_) {
        // Decided afresh on each call: with A running, a change to B sets the flag, and a change
        // back to A clears it.
        fieldRunPending_ = query != runningQuery_;
        return;
    }
    updateCoverageSection(query);
}

void BrowsersSettingsPage::restoreDefaultBrowserStringAction() {
    const std::string query = defaultQuery();
    // Outside project settings the query goes to the app's defaults. In project settings without a
    // selected project nothing is stored, but the field still changes.
    if (activeSettingsMode() != PSMode::projectSettings)
        appController().defaults().set(kQueryKey, Value(query));
    else if (LPProjectSettings* settings = appController().selectedProjectSettings())
        settings->setBrowserslistString(query);
    // With new text this emits textChanged, which asks for the coverage itself. With the same text
    // there is no signal, so the call below is what starts the run.
    query_->setText(QString::fromStdString(query));
    updateCoverageSection(query);
}

void BrowsersSettingsPage::updateCoverageSection(const std::string& query) {
    // Returns before rows_ is cleared, so an empty query leaves the former coverage on show.
    if (query.empty() || running_) return;
    running_ = true;
    runningQuery_ = query;
    fieldRunPending_ = false;
    rows_.clear();
    const std::string country = BrowserCoverage::countryFor(localeRegion_, BrowserCoverage::regionsFolder());
    BrowserCoverage::run(
        query, country, alive_, [this](const BrowserCoverage::Result& r) { apply(r); },
        [this](const std::string& line) { appController().modelController().log(line); });
}

void BrowsersSettingsPage::apply(const BrowserCoverage::Result& result) {
    // A run that succeeded has at least the two headings, so no rows means that it failed.
    if (!result.rows.empty()) {
        // The bars take a fraction, the result holds percent: 12.5 becomes 0.125.
        globalBar_->setPercentage(result.global / 100);
        localBar_->setPercentage(result.local / 100);
        globalText_->setText(QString::fromStdString(BrowserCoverage::worldwideText(result.global)));
        localText_->setText(
            QString::fromStdString(BrowserCoverage::localText(result.local, result.countryCode)));
        rows_ = result.rows;
    } else {
        rows_ = {{"None: Invalid Browser String", "unknown", "", true}};
        globalText_->setText("0.0% of users worldwide");
        localText_->setText("0.0% of users locally");
        globalBar_->setPercentage(0);
        localBar_->setPercentage(0);
    }
    fillTable();
    // Must come before the follow-up run, which updateCoverageSection() would otherwise refuse.
    running_ = false;
    if (fieldRunPending_) {
        fieldRunPending_ = false;
        // Compared again because typing does not update the flag: the field may be back at the
        // query that has just run.
        if (query_->text().toStdString() != runningQuery_)
            updateCoverageSection(query_->text().toStdString());
    }
}

// Headings in bold with space above them, except the first.
void BrowsersSettingsPage::fillTable() {
    table_->clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const BrowserCoverage::Row& r = rows_[i];
        auto* item =
            new QTreeWidgetItem(table_, {QString::fromStdString(r.name), QString::fromStdString(r.version)});
        item->setSizeHint(0, QSize(0, r.isGroup && i > 0 ? 50 : 24));
        if (r.isGroup) {
            QFont bold = table_->font();
            bold.setBold(true);
            item->setFont(0, bold);
            item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignBottom);
        }
    }
    // As tall as its rows: the page scrolls, not the table.
    int height = 4;
    // Has to add up the same heights as the size hints above. For Mobile, Desktop and one browser
    // that is 4 + 24 + 50 + 24 = 102.
    for (std::size_t i = 0; i < rows_.size(); ++i) height += rows_[i].isGroup && i > 0 ? 50 : 24;
    table_->setFixedHeight(height);
}

}  // namespace pelorin
