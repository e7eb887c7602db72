#pragma once
// The Target Browsers page: the browserslist query of the current project
// (or of new projects), a button that restores the shipped query, and the
// query's coverage: the share of users worldwide and in the user's country,
// each with a bar, and the browsers it selects, mobile ones first. The
// coverage is worked out by the browserslist tool in the background, one
// run at a time: a query given while a run is under way is dropped, but the
// coverage follows the field: when the query in the field changed during a
// run (typed, or the setting changed elsewhere, as in the configuration
// file), it is worked out once that run ends. An invalid query shows
// "None: Invalid Browser String" and zero coverage.
#include <memory>
#include <optional>
#include <string>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/browsers/BrowserCoverage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace pelorin {

class SimpleProgressBarView;

class BrowsersSettingsPage : public SettingsPage {
public:
    // `localeRegion`: the user's country code as the locale gives it (none
    // for a locale without a region).
    BrowsersSettingsPage(SettingsAppController& appController, std::optional<std::string> localeRegion);
    ~BrowsersSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    void textFieldAction();
    void restoreDefaultBrowserStringAction();
    // Starts a coverage run; nothing for an empty query or while a run is
    // under way.
    void updateCoverageSection(const std::string& query);

    bool browserslistIsRunning() const { return running_; }
    const std::vector<BrowserCoverage::Row>& rows() const { return rows_; }
    QLineEdit* queryField() const { return query_; }
    QLabel* globalLabel() const { return globalText_; }
    QLabel* localLabel() const { return localText_; }
    QTreeWidget* browserTable() const { return table_; }
    // The shipped query.
    static std::string defaultQuery();

private:
    // Works out the coverage of the field's query, at once or after the run
    // under way.
    void coverageForField();
    void apply(const BrowserCoverage::Result& result);
    void fillTable();

    std::optional<std::string> localeRegion_;
    PSSectionView* intro_;
    PSSectionView* coverage_;
    QLineEdit* query_;
    QPushButton* restore_;
    SimpleProgressBarView* globalBar_;
    SimpleProgressBarView* localBar_;
    QLabel* globalText_;
    QLabel* localText_;
    QTreeWidget* table_;
    PaneBindings bindings_;
    std::vector<BrowserCoverage::Row> rows_;
    bool running_ = false;
    // The query of the run under way, and whether the field's query is to
    // be run once it ends.
    std::string runningQuery_;
    bool fieldRunPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
