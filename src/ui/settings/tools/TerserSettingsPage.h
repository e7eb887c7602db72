#pragma once
// The Terser page: the general switches, the name mangler with its reserved
// names, global definitions, and the searchable table of compressor and
// output options. Edits go to the current project's settings and Terser
// flags, or to the user defaults of new projects.
#include <map>
#include <string>

#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QLineEdit;

namespace pelorin {

class LintSettingsTable;
struct LintSettingsTarget;

class TerserSettingsPage : public SettingsPage {
public:
    explicit TerserSettingsPage(SettingsAppController& app);
    ~TerserSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    void didResignActiveStatus() override;

    QLineEdit* searchField() const { return searchField_; }
    LintSettingsTable* table() const { return table_; }
    // The general switch of a flag ("module", "toplevel" ...).
    QCheckBox* generalCheckbox(const std::string& flag) const;

    void reloadTableDataAndView();

private:
    LintSettingsTarget target() const;

    PSSectionView* intro_ = nullptr;
    PSSectionView* search_ = nullptr;
    PSSectionView* tableSection_ = nullptr;
    std::map<std::string, QCheckBox*> general_;
    QCheckBox* mangler_ = nullptr;
    QLineEdit* reservedNames_ = nullptr;
    QLineEdit* defines_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    LintSettingsTable* table_ = nullptr;
    PaneBindings bindings_;
    bool showDescriptions_ = true;
};

}  // namespace pelorin
