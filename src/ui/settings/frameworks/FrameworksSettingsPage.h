#pragma once
// The framework pages of the current project: "Pelorin Frameworks" (the
// framework folders linked to the project, switched on and off), "Bourbon
// & Bitters", "Zurb Foundation", "Susy", "Nib" and "Jeet" (the import
// statement of each library with a copy button, and for Bourbon, Bitters,
// Susy and Foundation an install of the library's files into the project).
// Bourbon, Bitters and Susy install into a folder the user chooses;
// Foundation installs into the project's folder, which it empties first:
// only after the user answered "Proceed", and never when the folder cannot
// be listed (FoundationInstallGate).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pipeline/PackageFrameworkActions.h"
#include "platform/Subscription.h"
#include "ui/settings/PaneBindings.h"
#include "ui/settings/SettingsPage.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace pelorin {

class LPProject;
class LPProjectFrameworkLink;
class LinkedFrameworksTableView;

class FrameworksSettingsPage : public SettingsPage {
public:
    enum class Library { bourbon, bitters, susy2, susy3 };
    struct Installs {
        // Each starts the install in the compiler; false when it could not.
        std::function<bool(Library, const std::string& folder, LPProject*)> library;
        std::function<bool(FoundationInstallType kind, LPProject*, bool deleteAllExistingItems)> foundation;
        // Asks for a folder (none when cancelled).
        std::function<std::optional<std::string>(const QString& message, const QString& startFolder)>
            chooseFolder;
    };

    FrameworksSettingsPage(SettingsAppController& appController, Installs installs);
    ~FrameworksSettingsPage() override;

    std::vector<PSSectionView*> sectionViews() override;
    // While shown, the page is built again after projects or frameworks
    // were added (the list of framework folders follows them).
    void didAppearWithActiveStatus() override;
    void didResignActiveStatus() override;

    // The text a library's copy button puts on the clipboard.
    static QString importStatement(const QString& library);
    // The web site of a library the application carries.
    static QString website(const QString& library);
    void copyImportStatement(const QString& library);
    void installFiles(Library library);
    void zurbInstallFilesButtonAction();
    void installHelp(const QString& library);
    void frameworkLinkToggled(LPProjectFrameworkLink* link, bool on);
    // The current project's links, by their framework's name in any case.
    std::vector<LPProjectFrameworkLink*> sortedLinks() const;

    LinkedFrameworksTableView* frameworksTable() const { return table_; }
    QLabel* emptyPlaceholder() const { return placeholder_; }
    QComboBox* susyVersionPopUp() const { return susyVersion_; }

private:
    PSSectionView* librarySection(const char* name, const QString& title, const QString& subtitle,
                                  const QString& library, const QStringList& words);

    Installs installs_;
    PSSectionView* frameworks_;
    PSSectionView* zurb_;
    PSSectionView* bourbon_;
    PSSectionView* bitters_;
    PSSectionView* susy_;
    PSSectionView* nib_;
    PSSectionView* jeet_;
    LinkedFrameworksTableView* table_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QComboBox* zurbKind_ = nullptr;
    QComboBox* susyVersion_ = nullptr;
    PaneBindings bindings_;
    Subscription frameworksAdded_;
};

}  // namespace pelorin
