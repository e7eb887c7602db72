#pragma once
// The ESLint page: environments, globals, source type, ECMAScript version
// and the project's own configuration; the searchable rule table. Edits go
// to the current project's settings and rules, or to the user defaults of
// new projects.
#include <array>
#include <memory>
#include <string>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace pelorin {

class DocsPopover;
class LintSettingsTable;
struct LintSettingRow;
struct LintSettingsTarget;

class ESLintSettingsPage : public SettingsPage {
public:
    explicit ESLintSettingsPage(SettingsAppController& app);
    ~ESLintSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    QLineEdit* searchField() const { return searchField_; }
    LintSettingsTable* table() const { return table_; }
    QCheckBox* environmentCheckbox(int bit) const { return environments_.at(static_cast<std::size_t>(bit)); }
    bool showsDescriptions() const { return showDescriptions_; }

    void reloadTableDataAndView();
    void toggleDescriptions();
    // A rule's documentation page, in the documentation popover beside the
    // rule's row.
    void showRuleDocumentation(const LintSettingRow& row, QWidget* anchor);
    DocsPopover* docsPopover() const { return docsPopover_.get(); }

private:
    LintSettingsTarget target() const;

    PSSectionView* globals_ = nullptr;
    PSSectionView* search_ = nullptr;
    PSSectionView* tableSection_ = nullptr;
    QLineEdit* customGlobals_ = nullptr;
    QComboBox* sourceType_ = nullptr;
    QComboBox* ecmaVersion_ = nullptr;
    QComboBox* configHandling_ = nullptr;
    std::array<QCheckBox*, 25> environments_{};
    QLineEdit* searchField_ = nullptr;
    LintSettingsTable* table_ = nullptr;
    PaneBindings bindings_;
    bool showDescriptions_ = true;
    std::unique_ptr<DocsPopover> docsPopover_;
};

}  // namespace pelorin
