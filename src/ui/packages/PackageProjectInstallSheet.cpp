#include "ui/packages/PackageProjectInstallSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

#include "model/Entities.h"
#include "packages/PackageAction.h"
#include "platform/AlertService.h"

namespace pelorin {

PackageProjectInstallSheet::PackageProjectInstallSheet(Services services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setObjectName("projectInstallSheet");
    setWindowModality(Qt::WindowModal);
    setWindowTitle("Install From Package.json");
    auto* title = new QLabel(this);
    title->setObjectName("sheetTitleTextField");
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    auto* intro = new QLabel(this);
    intro->setObjectName("sheetIntroTextField");
    intro->setWordWrap(true);
    auto* environment = new QComboBox(this);
    environment->setObjectName("environmentPopUpButton");
    environment->addItem("Production Dependencies", 1);
    environment->addItem("Production and Development Dependencies", 2);
    auto* optional = new QCheckBox("Install optional dependencies", this);
    optional->setObjectName("installOptionalDependenciesCheckbox");
    auto* lock = new QCheckBox("Create or update package-lock.json", this);
    lock->setObjectName("createPackageLockCheckbox");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    auto* install = new QPushButton("Install", this);
    install->setObjectName("installButton");
    install->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow("Install:", environment);
    form->addRow("Options:", optional);
    form->addRow("", lock);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(install);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(460);
    connect(install, &QPushButton::clicked, this, [this] { installButtonAction(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelButtonAction(); });
}

void PackageProjectInstallSheet::present(QWidget* window) {
    if (window && parentWidget() != window) setParent(window, windowFlags());
    viewWillAppear();
    open();
}

void PackageProjectInstallSheet::viewWillAppear() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    if (!settings) {
        std::cout
            << "The active Project's settings entity was nil in PackageProjectInstallSheet::viewWillAppear()"
            << std::endl;
        return;
    }
    findChild<QLabel*>("sheetTitleTextField")->setText("Install From Package.json");
    findChild<QLabel*>("sheetIntroTextField")
        ->setText("Installs all packages listed in this project's 'package.json' file.");
    auto* environment = findChild<QComboBox*>("environmentPopUpButton");
    environment->setCurrentIndex(environment->findData(1));
    auto* optional = findChild<QCheckBox*>("installOptionalDependenciesCheckbox");
    optional->setChecked(settings->npmInstallOptionalDependencies().value_or(false));
    optional->setEnabled(true);
    auto* lock = findChild<QCheckBox*>("createPackageLockCheckbox");
    lock->setChecked(settings->npmCreatePackageLock().value_or(false));
    lock->setEnabled(true);
}

void PackageProjectInstallSheet::installButtonAction() {
    LPProject* project = services_.currentProject ? services_.currentProject() : nullptr;
    if (!project) {
        std::cout << "unable to install; no active project selected." << std::endl;
        done(QDialog::Rejected);
        return;
    }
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
        return;
    }
    PackageDependencyList lists{PackageDependencyList::production};
    if (findChild<QComboBox*>("environmentPopUpButton")->currentData().toInt() == 2)
        lists.insert(PackageDependencyList::development);
    if (findChild<QCheckBox*>("installOptionalDependenciesCheckbox")->isChecked())
        lists.insert(PackageDependencyList::optional);
    action->dependenciesToInstall = lists;
    action->npmUpdatePackageLockFile = findChild<QCheckBox*>("createPackageLockCheckbox")->isChecked();
    if (services_.performPackageAction) services_.performPackageAction(*action, project);
    done(QDialog::Accepted);
}

void PackageProjectInstallSheet::cancelButtonAction() { done(QDialog::Rejected); }

}  // namespace pelorin
