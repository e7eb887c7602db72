#pragma once
// The page of the user-defined languages: the list of extensions the user
// gave settings of their own to, and for the selected one its processing
// options and the Output section. In project mode the languages are the
// project's; for new projects they are the dictionaries of the user default
// "languageDefaultsUserDefined".
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "ui/settings/languages/PSLanguage.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;

namespace pelorin {

class StaticListModel;
class StaticListTableView;

class UserLanguagesPane : public PSLanguage {
public:
    UserLanguagesPane(LanguagesSettingsPage& root, SettingsAppController& app);
    ~UserLanguagesPane() override;

    QString fileTypeUIName() const override;
    QString processingTerm() const override { return "Process"; }
    LPFileType affectedFileType() const override { return LPFileTypeOther; }
    std::string languageDefaultsKey() const override { return "languageDefaultsUserDefined"; }
    std::optional<std::string> affectedFileExtension() const override { return selected_; }

    std::shared_ptr<SettingsBindingTarget> bindingInfo(PSMode mode) const override;
    std::vector<PSSectionView*> sectionViews(PSMode mode) override;
    void willReloadOrResignActiveStatus() override;

    // Why an extension typed in the add sheet cannot be added, or nothing
    // when it can: `text` as typed, `listed` the extensions already listed.
    static std::optional<std::string> extensionProblem(const std::string& text,
                                                       const std::vector<std::string>& listed);

    // The add sheet's "Add": the "Invalid Extension" alert and false when
    // refused; otherwise the language is added (in project mode once the
    // model is idle) and selected.
    bool addExtension(const QString& text);
    // The remove button of a language's row.
    void removeLanguage(int row);
    // A click on a row of the list.
    void selectRow(int row);

    const std::vector<std::string>& listedExtensions() const { return listed_; }
    const std::optional<std::string>& selectedExtension() const { return selected_; }
    StaticListTableView* tableView() const { return table_; }

private:
    void openAddSheet();
    // Shows the Hooks settings of the mode in force.
    void showHooks();
    std::vector<std::string> languagesOf(PSMode mode) const;

    PSSectionView* extensionsView_ = nullptr;
    PSSectionView* processingOptionsView_ = nullptr;
    StaticListTableView* table_ = nullptr;
    StaticListModel* model_ = nullptr;
    QCheckBox* cacheBuster_ = nullptr;
    QComboBox* minifier_ = nullptr;
    QPointer<QDialog> sheet_;
    QLineEdit* sheetField_ = nullptr;

    PSMode mode_ = PSMode::projectSettings;
    std::vector<std::string> listed_;
    std::optional<std::string> selected_;
    std::shared_ptr<SettingsBindingTarget> target_;
    bool ignoreSelection_ = false;
};

}  // namespace pelorin
