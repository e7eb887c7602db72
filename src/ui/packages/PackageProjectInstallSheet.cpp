/*
 * Turns the choices in the sheet into one npm install action for the whole project. The
 * constructor builds the controls once; viewWillAppear() refills them by object name at each
 * showing, and installButtonAction() reads them back the same way, so a name has to match wherever
 * it is used. Both methods look the project up afresh, since no pointer to it is kept between
 * them.
 */
#include "ui/packages/PackageProjectInstallSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <iostream>

#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "packages/PackageAction.h"
#include "platform/AlertService.h"

namespace pelorin {

PackageProjectInstallSheet::PackageProjectInstallSheet(Services services, QWidget* parent)
    : PackageInstallSheet(std::move(services), parent) {
    setObjectName("projectInstallSheet");
    setWindowTitle("Install From package.json");
    QLabel* title = addTitle();
    auto* intro = new QLabel(this);
    intro->setObjectName("sheetIntroTextField");
    intro->setWordWrap(true);
    auto* environment = new QComboBox(this);
    environment->setObjectName("environmentPopUpButton");
    // The item data, not the row position or the text, identifies the choice: viewWillAppear()
    // selects 1 and installButtonAction() tests for 2.
    environment->addItem("Production Dependencies", 1);
    environment->addItem("Production and Development Dependencies", 2);
    QCheckBox* optional = addCheckbox("Install optional dependencies", "installOptionalDependenciesCheckbox");
    QCheckBox* lock = addCheckbox("Create or update package-lock.json", "createPackageLockCheckbox");
    QHBoxLayout* buttons = addButtonRow();

    auto* form = new QFormLayout;
    form->addRow("Install:", environment);
    form->addRow("Options:", optional);
    form->addRow("", lock);
    QVBoxLayout* layout = addColumn();
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}

void PackageProjectInstallSheet::viewWillAppear() {
    LPProject* project = currentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // Without settings the controls keep their present state, and present() still opens the sheet.
    if (!settings) {
        std::cout
            << "The active Project's settings entity was nil in PackageProjectInstallSheet::viewWillAppear()"
            << std::endl;
        return;
    }
    findChild<QLabel*>("sheetTitleTextField")->setText("Install From package.json");
    findChild<QLabel*>("sheetIntroTextField")
        ->setText("Installs all packages listed in this project's 'package.json' file.");
    auto* environment = findChild<QComboBox*>("environmentPopUpButton");
    // Starts at production each time; unlike for the two boxes, no project setting is read here.
    environment->setCurrentIndex(environment->findData(1));
    auto* optional = findChild<QCheckBox*>("installOptionalDependenciesCheckbox");
    optional->setChecked(ProjectSettingValues::npmInstallOptionalDependencies(*settings));
    optional->setEnabled(true);
    auto* lock = findChild<QCheckBox*>("createPackageLockCheckbox");
    lock->setChecked(ProjectSettingValues::npmCreatePackageLock(*settings));
    lock->setEnabled(true);
}

void PackageProjectInstallSheet::installButtonAction() {
    LPProject* project = currentProject();
    if (!project) {
        std::cout << "unable to install; no active project selected." << std::endl;
        done(QDialog::Rejected);
        return;
    }
    // No endpoints are given, so the action names no single packages; what to install is set
    // through dependenciesToInstall below.
    std::optional<PackageAction> action =
        PackageAction::forProject(PackageActionType::install, std::nullopt, project);
    if (!action) {
        AlertRequest request;
        request.messageText = "Installation Error";
        request.informativeText =
            "Pelorin could not create an npm install action. This is usually caused by an invalid or missing "
            "Project.";
        request.buttons = {"OK"};
        AlertService::run(request);
        // Leaves the sheet open with its choices, so the user can try again or cancel.
        return;
    }
    // Production is in the set whatever is chosen, and the others are added to it: choice 2 with
    // the optional box checked gives production, development and optional.
    PackageDependencyList lists{PackageDependencyList::production};
    if (findChild<QComboBox*>("environmentPopUpButton")->currentData().toInt() == 2)
        lists.insert(PackageDependencyList::development);
    if (findChild<QCheckBox*>("installOptionalDependenciesCheckbox")->isChecked())
        lists.insert(PackageDependencyList::optional);
    // The set and the lock flag have to be in place before perform(), which hands the action on
    // and closes the sheet.
    action->dependenciesToInstall = lists;
    action->npmUpdatePackageLockFile = findChild<QCheckBox*>("createPackageLockCheckbox")->isChecked();
    perform(*action, project);
}

}  // namespace pelorin
