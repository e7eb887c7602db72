/*
 * Builds the sheet, fills its options from the project's settings and turns the typed text into a
 * single install action. The constructor gives each control an object name, and viewWillAppear and
 * installButtonAction find the controls again by those names, so a name changed in one place must
 * change in all of them. On install the text is split into endpoints, the action is made for the
 * current project, the options are copied onto it and perform takes over. The options chosen here
 * are read for this install and not written back to the settings.
 */
#include "ui/packages/PackageCustomInstallSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iostream>

#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "packages/PackageAction.h"
#include "platform/AlertService.h"

namespace pelorin {

const char* const PackageCustomInstallSheet::npmIntroText =
    "Enter any valid npm package endpoint. To install multiple packages at once, separate them with a comma. "
    "Enter "
    "only package endpoints; no other options or flags. The endpoint must contain a package.json file.";
// The two columns are lined up with spaces, so they need the fixed-width font that the constructor
// gives this label.
const char* const PackageCustomInstallSheet::npmExamples =
    "[<@scope>/]<name>@<tag>                  [<@scope>/]<name>@<version>\n"
    "[<@scope>/]<name>@<version range>        <git-host>:<git-user>/<repo-name>\n"
    "<git repo url>                           <tarball file>\n"
    "<tarball url>                            <path/to/folder>";

PackageCustomInstallSheet::PackageCustomInstallSheet(Services services, QWidget* parent)
    : PackageInstallSheet(std::move(services), parent) {
    setObjectName("customInstallSheet");
    setWindowTitle("Install Custom npm Packages");
    // Several calls below drop the returned pointer, because the label is a child of the sheet and
    // can be found by its name.
    auto label = [this](const char* name, bool wrap = false) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setWordWrap(wrap);
        return l;
    };
    QLabel* title = addTitle();
    label("sheetIntroTextField", true);
    QLabel* examples = label("sheetExamplesTextField");
    examples->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* endpoints = new QLineEdit(this);
    endpoints->setObjectName("packageEndpointsTextField");
    endpoints->setPlaceholderText("lodash, react@18");
    label("saveToDependencyListLabel");
    label("otherOptionsLabel")->setText("Options:");
    auto* list = new QComboBox(this);
    list->setObjectName("saveToDependencyListPopUpButton");
    // The number beside each title is the item's tag. viewWillAppear looks up the project's stored
    // list type among these tags, and dependencyListForTag turns the chosen one into a list, so
    // the three have to agree.
    list->addItem("Dependencies", 1);
    list->addItem("Development Dependencies", 2);
    list->addItem("No List (Do Not Save)", 3);
    list->addItem("Optional Dependencies", 4);
    QCheckBox* optional = addCheckbox("Install optional dependencies", "installOptionalDependenciesCheckbox");
    QCheckBox* exact = addCheckbox("Save exact versions", "saveExactVersionCheckbox");
    QCheckBox* lock = addCheckbox("Create or update package-lock.json", "saveToPackageLockJSONCheckbox");
    QHBoxLayout* buttons = addButtonRow();

    auto* grid = new QGridLayout;
    grid->addWidget(findChild<QLabel*>("saveToDependencyListLabel"), 0, 0, Qt::AlignRight);
    grid->addWidget(list, 0, 1);
    // The caption stands beside the first checkbox only; the other two follow in rows 2 and 3 of
    // the same column.
    grid->addWidget(findChild<QLabel*>("otherOptionsLabel"), 1, 0, Qt::AlignRight);
    grid->addWidget(optional, 1, 1);
    grid->addWidget(exact, 2, 1);
    grid->addWidget(lock, 3, 1);
    grid->setColumnStretch(1, 1);
    QVBoxLayout* layout = addColumn();
    layout->addWidget(title);
    layout->addWidget(findChild<QLabel*>("sheetIntroTextField"));
    layout->addWidget(endpoints);
    layout->addWidget(examples);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(600);
}

void PackageCustomInstallSheet::viewWillAppear() {
    LPProject* project = currentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // Without settings the sheet keeps whatever its controls held before, as the texts are set
    // after this check too.
    if (!settings) {
        std::cout << "The active Project's settings entity was nil in viewWillAppear() for custom package "
                     "install sheet."
                  << std::endl;
        return;
    }
    findChild<QLabel*>("sheetTitleTextField")->setText("Install Custom npm Packages");
    findChild<QLabel*>("sheetIntroTextField")->setText(npmIntroText);
    findChild<QLabel*>("sheetExamplesTextField")->setText(npmExamples);
    findChild<QLabel*>("saveToDependencyListLabel")->setText("In package.json, Add To:");
    for (const char* name :
         {"saveToPackageLockJSONCheckbox", "installOptionalDependenciesCheckbox", "otherOptionsLabel"})
        findChild<QWidget*>(name)->setVisible(true);
    auto* list = findChild<QComboBox*>("saveToDependencyListPopUpButton");
    // A project with no stored type gets tag 1, Dependencies. A stored value without an item gives
    // -1, and the selection then stays as it was.
    const int index = list->findData(static_cast<int>(settings->npmTargetDependencyListType().value_or(1)));
    if (index >= 0) list->setCurrentIndex(index);
    findChild<QCheckBox*>("installOptionalDependenciesCheckbox")
        ->setChecked(ProjectSettingValues::npmInstallOptionalDependencies(*settings));
    findChild<QCheckBox*>("saveExactVersionCheckbox")
        ->setChecked(settings->npmSaveExactVersion().value_or(false));
    findChild<QCheckBox*>("saveToPackageLockJSONCheckbox")
        ->setChecked(ProjectSettingValues::npmCreatePackageLock(*settings));
}

// "lodash, react@18" first becomes "lodash,react@18" and then the two pieces "lodash" and
// "react@18". "a,,b" gives three pieces with an empty one in the middle.
std::vector<std::string> PackageCustomInstallSheet::endpoints(const std::string& typed) {
    QString text = QString::fromStdString(typed);
    QString kept;
    for (QChar c : text)
        if (!c.isSpace()) kept.append(c);
    std::vector<std::string> out;
    for (const QString& piece : kept.split(',')) out.push_back(piece.toStdString());
    return out;
}

// Tag 3, the item that saves to no list, has no case of its own and gets 0 from the default, as
// does an unknown tag.
std::int64_t PackageCustomInstallSheet::dependencyListForTag(int tag) {
    switch (tag) {
        case 1:
            return PackageDependencyList::production;
        case 2:
            return PackageDependencyList::development;
        case 4:
            return PackageDependencyList::optional;
        default:
            return 0;
    }
}

void PackageCustomInstallSheet::installButtonAction() {
    LPProject* project = currentProject();
    if (!project) {
        std::cout << "unable to install custom packages; no active project selected." << std::endl;
        // With no project there is nothing to install into, so the sheet closes as if cancelled.
        done(QDialog::Rejected);
        return;
    }
    std::vector<std::string> typed =
        endpoints(findChild<QLineEdit*>("packageEndpointsTextField")->text().toStdString());
    // Text of nothing but blanks ends here as well, since endpoints has dropped them. The sheet
    // stays open after the alert so that the user can correct the field.
    if (typed.empty() || typed.front().empty()) {
        AlertRequest request;
        request.messageText = "No Valid Endpoints";
        request.informativeText = "You have not entered any valid endpoints to install.";
        request.buttons = {"OK"};
        AlertService::run(request);
        return;
    }
    std::optional<PackageAction> action =
        PackageAction::forProject(PackageActionType::install, typed, project);
    // When no action can be made, the reason goes to the console and the sheet stays open.
    if (!action) {
        std::cout << "error initializing install action for activeProject " << project->uuid().value_or("?")
                  << std::endl;
        return;
    }
    // Two separate choices are set here. dependenciesToInstall says which kinds of dependencies
    // are installed, production at all times and optional ones if ticked, while
    // dependencyListsToUpdate says which package.json list records the endpoints.
    PackageDependencyList lists{PackageDependencyList::production};
    if (findChild<QCheckBox*>("installOptionalDependenciesCheckbox")->isChecked())
        lists.insert(PackageDependencyList::optional);
    action->dependenciesToInstall = lists;
    action->dependencyListsToUpdate = PackageDependencyList{dependencyListForTag(
        findChild<QComboBox*>("saveToDependencyListPopUpButton")->currentData().toInt())};
    action->saveExactVersionsInLists = findChild<QCheckBox*>("saveExactVersionCheckbox")->isChecked();
    action->npmUpdatePackageLockFile = findChild<QCheckBox*>("saveToPackageLockJSONCheckbox")->isChecked();
    perform(*action, project);
}

}  // namespace pelorin
