#pragma once
// A language's settings page built from its table (LanguagePaneTables.h):
// one section per section title, the first with a "Documentation" link, and
// one control per row, named after the row's outlet. Each presentation binds
// the language-default rows to the pane's binding target of the mode and the
// project-wide rows to the project's settings (or the user defaults for new
// projects); a user's edit of a language default is then offered to the
// project's existing files.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/settings/languages/PSLanguage.h"
#include "ui/settings/languages/panes/LanguagePaneTables.h"

class QFormLayout;

namespace pelorin {

class LanguageOptionsPane : public PSLanguage {
public:
    LanguageOptionsPane(LanguagesSettingsPage& root, SettingsAppController& app,
                        const LanguagePaneSpec& spec);
    ~LanguageOptionsPane() override;

    const LanguagePaneSpec& spec() const { return spec_; }
    QString fileTypeUIName() const override { return QString::fromUtf8(spec_.fileTypeUIName); }
    QString processingTerm() const override { return QString::fromUtf8(spec_.processingTerm); }
    LPFileType affectedFileType() const override { return spec_.affectedFileType; }
    std::string languageDefaultsKey() const override { return spec_.defaultsKey; }

    // Project mode: the project's defaults of the language, by key path
    // from the project; new projects: the defaults dictionary.
    std::shared_ptr<SettingsBindingTarget> bindingInfo(PSMode mode) const override;
    std::vector<PSSectionView*> sectionViews(PSMode mode) override;

    QWidget* control(const std::string& outlet) const;
    PSSectionView* section(int index) const;

    // Makes a row's control (named after its outlet) as the last row of
    // `form`; `edited`, when given, runs after each user edit is stored.
    static QWidget* makeOptionControl(const LanguageOption& option, QWidget* parent, QFormLayout* form,
                                      const std::function<void()>& edited);

protected:
    // The sections to show for the mode, after the rows are bound: by
    // default every section. The Output section follows them.
    virtual std::vector<PSSectionView*> shownSections(PSMode mode);
    // A row's control was edited by the user (its value is stored).
    virtual void rowEdited(const LanguageOption& option);
    // The form of controls in a section.
    QFormLayout* form(int index) const;
    // The target of the project-wide rows in the mode; null without one.
    std::shared_ptr<SettingsBindingTarget> projectTarget(PSMode mode) const;

private:
    const LanguagePaneSpec& spec_;
    std::vector<PSSectionView*> sections_;
    std::vector<std::pair<const LanguageOption*, QWidget*>> controls_;
};

}  // namespace pelorin
