/*
 * Builds the Autoprefixer and npm sections once, in the constructor, and afterwards binds and
 * unbinds their controls as the pages come and go. sectionViews() picks the section by the active
 * category and connects it to whatever bindingTarget() gives for the active mode. The browser
 * query is not a bound control: it is read through a source kept as a member, and an observation
 * on that source refreshes the label. didResignActiveStatus() drops the bindings, the observation
 * and the source, and the next sectionViews() sets up what its category needs.
 */
#include "ui/settings/ToolsSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

#include "model/Entities.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "ui/kit/BindingSource.h"
#include "ui/kit/KitImage.h"
#include "ui/settings/FolderRefusalLabel.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/ProjectFolderNames.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/SettingsListPane.h"

namespace pelorin {

namespace {

QIcon toolIcon(const char* name) {
    const KitImage image = KitImage::named(name);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.image(QSizeF(24, 24), 2)));
}

}  // namespace

ToolsSettingsPage::ToolsSettingsPage(SettingsAppController& appController) : SettingsPage(appController) {
    autoprefixer_ = makeSection("autoprefixerSectionView");
    autoprefixer_->setTitle(QString("Autoprefixer"));
    autoprefixer_->setSubtitle(QString("Automatically add vendor prefixes to CSS to support the browsers you specify."));
    autoprefixer_->setIconImage(toolIcon("toolIcon-autoprefixer"));
    autoprefixer_->setDocumentationTopic("autoprefixer");
    ieGrid_ = new QCheckBox("Add Internet Explorer prefixes for CSS Grid", autoprefixer_);
    ieGrid_->setObjectName("autoprefixerEnableIEGridCheckbox");
    autoprefixer_->contentLayout()->addWidget(ieGrid_);
    // The row layout has no parent until addLayout() below, so its labels and button name the
    // section as their parent, which then deletes them with itself.
    auto* browsersRow = new QHBoxLayout;
    browsersRow->addWidget(new QLabel("Target browsers:", autoprefixer_));
    browserslist_ = new QLabel(autoprefixer_);
    browserslist_->setObjectName("autoprefixerBrowserslistTextField");
    browserslist_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    browserslist_->setWordWrap(true);
    browsersRow->addWidget(browserslist_, 1);
    editBrowsers_ = new QPushButton("Edit Target Browsers", autoprefixer_);
    editBrowsers_->setObjectName("editTargetBrowsersButton");
    browsersRow->addWidget(editBrowsers_);
    autoprefixer_->contentLayout()->addLayout(browsersRow);

    npm_ = makeSection("npmSectionView");
    npm_->setTitle(QString("npm"));
    npm_->setSubtitle(QString("Install and manage millions of open-source packages."));
    npm_->setIconImage(toolIcon("toolIcon-npm"));
    npm_->setDocumentationTopic("npm");
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    npmPath_ = new QLineEdit(npm_);
    npmPath_->setObjectName("npmAbbreviatedpathTextField");
    npmPath_->setPlaceholderText("the project's folder");
    form->addRow("npm Folder:", npmPath_);
    dependencyList_ = new QComboBox(npm_);
    dependencyList_->setObjectName("npmTargetDependencyListPopUpButton");
    // The second argument is the item's user data, not its row: devDependencies is row 1 but
    // carries 2, and bundleDependencies is row 3 but carries 8. Reordering the rows does not
    // change these values.
    dependencyList_->addItem("dependencies", 1);
    dependencyList_->addItem("devDependencies", 2);
    dependencyList_->addItem("optionalDependencies", 4);
    dependencyList_->addItem("bundleDependencies", 8);
    form->addRow("Save Packages To:", dependencyList_);
    npm_->contentLayout()->addLayout(form);
    refusal_ = FolderRefusalLabel::make(npm_);
    npm_->contentLayout()->addWidget(refusal_);
    optional_ = new QCheckBox("Install optional dependencies", npm_);
    optional_->setObjectName("npmInstallOptionalDependenciesCheckbox");
    saveExact_ = new QCheckBox("Save exact versions", npm_);
    saveExact_->setObjectName("npmSaveExactVersionCheckbox");
    packageLock_ = new QCheckBox("Create a package-lock file", npm_);
    packageLock_->setObjectName("npmCreatePackageLockCheckbox");
    for (QCheckBox* box : {optional_, saveExact_, packageLock_}) npm_->contentLayout()->addWidget(box);

    // SettingsPage is not a QObject, so the sending widget serves as the context: the connection,
    // and with it the lambda's use of this, ends when that widget is destroyed.
    QObject::connect(editBrowsers_, &QPushButton::clicked, editBrowsers_, [this] { editTargetBrowsersButtonAction(); });
    QObject::connect(npmPath_, &QLineEdit::returnPressed, npmPath_, [this] { endEditing(); });
}

// Runs before the base destructor deletes the sections and the controls inside them, so the
// bindings are released while their widgets still exist.
ToolsSettingsPage::~ToolsSettingsPage() { bindings_.unbindAll(); }

std::vector<PSSectionView*> ToolsSettingsPage::sectionViews() {
    LPProjectSettings* settings = appController().selectedProjectSettings();
    // Only project mode needs a current project; in the other mode the page binds to the user
    // defaults and works without one.
    if (activeSettingsMode() == PSMode::projectSettings && !settings) {
        std::cout << "Error: the active project's settings entity was missing in PSToolsCategoryController sectionViews()"
                  << std::endl;
        return {};
    }
    const std::shared_ptr<SettingsBindingTarget> target = bindingTarget();
    // Project mode also gets null here when the settings exist but there is no main context.
    if (!target) return {};
    if (activeCategory() == PSCategories::npm) {
        // The section is reused, so a refusal left from an earlier showing is hidden before the
        // field is bound again.
        refusal_->hide();
        bindings_.bindChecked(
            npmPath_, *target, "npmAbbreviatedPath",
            [](const std::string& text) { return ProjectFolderNames::refusal(text, "npm folder"); },
            [this](const std::optional<std::string>& reason) { FolderRefusalLabel::show(refusal_, reason); });
        bindings_.bind(dependencyList_, *target, "npmTargetDependencyListType");
        bindings_.bind(optional_, *target, "npmInstallOptionalDependencies");
        bindings_.bind(saveExact_, *target, "npmSaveExactVersion");
        bindings_.bind(packageLock_, *target, "npmCreatePackageLock");
        return {npm_};
    }
    if (activeCategory() == PSCategories::autoprefixer) {
        bindings_.bind(ieGrid_, *target, "autoprefixerEnableIEGrid");
        // A reload of the same controller brings no didResignActiveStatus() first, so an earlier
        // observation may still be active. It is cancelled before the next line destroys the
        // source it was made on.
        browserslistObservation_.cancel();
        browserslistSource_ = target->source("browserslistString");
        showBrowserslistQuery();
        // User defaults tell on the writing thread.
        browserslistObservation_ = browserslistSource_->observe([this] {
            // A widget may be touched only on its own thread, so a change told elsewhere is queued
            // to the label; Qt drops the queued call if the label is destroyed first. The call
            // carries no value: showBrowserslistQuery() reads the source when it runs and so shows
            // the current one.
            if (MainLoop::isMain())
                showBrowserslistQuery();
            else
                QMetaObject::invokeMethod(
                    browserslist_, [this] { showBrowserslistQuery(); }, Qt::QueuedConnection);
        });
        return {autoprefixer_};
    }
    std::cout << "Error: an invalid category (" << categoryNumber(activeCategory())
              << ") was passed to PSToolsCategoryController sectionViews()" << std::endl;
    return {};
}

void ToolsSettingsPage::showBrowserslistQuery() {
    // A queued refresh can arrive after didResignActiveStatus() has reset the source; it then
    // leaves the label as it is.
    if (!browserslistSource_) return;
    const std::optional<std::string> query = browserslistSource_->value().toString();
    browserslist_->setText(query ? QString::fromStdString(*query) : QString("[Unknown]"));
}

void ToolsSettingsPage::didResignActiveStatus() {
    browserslistObservation_.cancel();
    browserslistSource_.reset();
    // Controls of both sections are unbound whichever category was shown, since a switch between
    // Autoprefixer and npm keeps this controller active and does not resign it in between.
    for (QWidget* control : std::initializer_list<QWidget*>{ieGrid_, npmPath_, optional_, saveExact_, packageLock_,
                                                            dependencyList_})
        bindings_.unbind(control);
}

void ToolsSettingsPage::editTargetBrowsersButtonAction() {
    SettingsListPane* list = appController().settingsListPane();
    if (!list) return;
    // The list keeps one remembered category per mode, so the write must go to the one for the
    // mode the list is in.
    if (list->settingsMode() == PSMode::projectSettings)
        list->setSelectedCategory(PSCategories::targetBrowsers);
    else
        list->setSelectedCategoryNewProjectDefaultsMode(PSCategories::targetBrowsers);
}

}  // namespace pelorin
