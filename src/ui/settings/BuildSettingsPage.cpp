/*
 * Shows and stores the build folder settings, either for the selected project or as defaults for
 * new ones. The constructor makes the controls once; sectionViews() fills and binds them for the
 * current mode and target, and didResignActiveStatus() releases them. Most controls store their
 * values through bindings_, with a check on the two folder names. The build folder check box is
 * handled apart, because switching it for a project also moves outputs, which goes through the
 * model's edits.
 */
#include "ui/settings/BuildSettingsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "model/BuildFolderName.h"
#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "ui/settings/FolderRefusalLabel.h"
#include "ui/settings/PSSectionDivider.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/ProjectFolderNames.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

BuildSettingsPage::BuildSettingsPage(SettingsAppController& appController) : SettingsPage(appController) {
    section_ = makeSection("buildFolderSectionView");
    section_->setTitle(QString("Build Settings"));
    section_->setDocumentationTopic("build");
    QVBoxLayout* content = section_->contentLayout();
    // Created with the section as parent, so Qt deletes the control along with it; the page keeps
    // a plain pointer.
    useBuildFolder_ = new QCheckBox("Use a build folder", section_);
    useBuildFolder_->setObjectName("useBuildFolderCheckbox");
    content->addWidget(useBuildFolder_);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buildFolderName_ = new QLineEdit(section_);
    buildFolderName_->setObjectName("buildFolderNameTextField");
    form->addRow("Build Folder:", buildFolderName_);
    sourceFolderName_ = new QLineEdit(section_);
    sourceFolderName_->setObjectName("sourceFolderNameTextField");
    form->addRow("Source Folder:", sourceFolderName_);
    content->addLayout(form);
    refusal_ = FolderRefusalLabel::make(section_);
    content->addWidget(refusal_);
    auto* applyRow = new QHBoxLayout;
    auto* applyNote = new QLabel("Renamed a folder? Apply moves the outputs to the new folders.", section_);
    applyNote->setWordWrap(true);
    applyRow->addWidget(applyNote, 1);
    apply_ = new QPushButton("Apply", section_);
    apply_->setObjectName("applyBuildFolderChangesButton");
    applyRow->addWidget(apply_);
    content->addLayout(applyRow);
    content->addWidget(new PSSectionDivider(section_));
    cleanBuild_ = new QCheckBox("Empty the build folder before building the whole project", section_);
    cleanBuild_->setObjectName("performCleanBuildCheckbox");
    abortOnError_ = new QCheckBox("Stop building the project at the first error", section_);
    abortOnError_->setObjectName("abortBuildOnErrorCheckbox");
    autoBuildNewItems_ = new QCheckBox("Process new files as soon as they are found", section_);
    autoBuildNewItems_->setObjectName("autoBuildNewItemsCheckbox");
    gitIgnore_ = new QCheckBox("Keep a .gitignore in the build folder", section_);
    gitIgnore_->setObjectName("autoGitIgnoreCheckbox");
    for (QCheckBox* box : {cleanBuild_, abortOnError_, autoBuildNewItems_, gitIgnore_}) content->addWidget(box);

    // clicked comes from the user alone, while toggled also follows setChecked(). Filling the page
    // therefore updates the dependent controls without switching a project's build folder.
    QObject::connect(useBuildFolder_, &QCheckBox::clicked, useBuildFolder_, [this] { useBuildFolderCheckboxAction(); });
    // The folders' names, and applying them, mean something only with a
    // build folder in use.
    QObject::connect(useBuildFolder_, &QCheckBox::toggled, useBuildFolder_, [this] { updateFolderControls(); });
    QObject::connect(apply_, &QPushButton::clicked, apply_, [this] { applyBuildFolderChangesButtonAction(); });
    // Names are normalised as they are typed (and again when stored).
    // A field emptied shows the name an empty one stands for at once,
    // selected, so that what is typed next replaces it.
    const std::pair<QLineEdit*, QString> fields[] = {{buildFolderName_, "build"},
                                                     {sourceFolderName_, "source"}};
    for (const auto& entry : fields) {
        QLineEdit* field = entry.first;
        const QString emptyName = entry.second;
        // textEdited is not emitted by setText(), so correcting the text here does not call this
        // handler again.
        QObject::connect(field, &QLineEdit::textEdited, field, [field, emptyName](const QString& text) {
            const QString normalised = QString::fromStdString(ProjectFolderNames::normalizedWhileTyping(text.toStdString()));
            if (normalised.isEmpty()) {
                field->setText(emptyName);
                // setText() clears the modified mark, and without it the name filled in would not
                // count as an edit.
                field->setModified(true);
                field->selectAll();
                return;
            }
            // Leaves unchanged text alone, since setText() would move the cursor to the end while
            // the user types in the middle.
            if (normalised == text) return;
            field->setText(normalised);
            field->setModified(true);  // still an edit to store
        });
        QObject::connect(field, &QLineEdit::returnPressed, field, [this] { endEditing(); });
    }
}

// The bindings hold callbacks that use this page and its fields, so they are released before the
// members go.
BuildSettingsPage::~BuildSettingsPage() { bindings_.unbindAll(); }

// Binds one of the two name fields with a check that also looks at the other field. A refused name
// leaves its reason in the shared label; an accepted one is normalised, with empty text replaced
// by emptyName.
void BuildSettingsPage::bindFolderName(QLineEdit* field, const SettingsBindingTarget& target, const char* key,
                                       const char* what, const char* emptyName) {
    // Copied into strings because the callbacks below keep them after this call has returned.
    const std::string name = what;
    const std::string empty = emptyName;
    const bool isBuildFolder = std::string_view(key) == "buildFolderName";
    // The build folder's name is held against the source folder's too, as
    // the agent interface holds it.
    const auto check = [this, name, empty,
                        isBuildFolder](const std::string& text) -> std::optional<std::string> {
        // The name is judged alone first, then together with the other folder's.
        if (std::optional<std::string> outside = ProjectFolderNames::refusal(text, name)) return outside;
        const std::string typed = ProjectFolderNames::normalized(text, empty);
        // The edited name comes from the text being checked and the other from its field as it
        // stands at that moment. Editing the build folder to "out" while the source field shows
        // "source" compares "out" with "source".
        const std::string build = isBuildFolder ? typed : buildFolderName_->text().toStdString();
        const std::string source = isBuildFolder ? sourceFolderName_->text().toStdString() : typed;
        if (isBuildFolder) return BuildFolderName::refusal(build, source);
        // Reached for the source folder only. The source is blamed only if the build folder's name
        // is acceptable by itself and the pair is not; otherwise the fault lies with the other
        // field.
        if (!BuildFolderName::refusal(build) && BuildFolderName::refusal(build, source))
            return "The source folder \"" + source + "\" would hold the build folder \"" + build +
                   "\" or lie inside it, so it was not changed. Choose a source folder apart from the build "
                   "folder.";
        return std::nullopt;
    };
    bindings_.bindChecked(
        field, target, key, check,
        [this](const std::optional<std::string>& reason) { FolderRefusalLabel::show(refusal_, reason); },
        false, [empty](const std::string& text) { return ProjectFolderNames::normalized(text, empty); });
}

std::vector<PSSectionView*> BuildSettingsPage::sectionViews() {
    // A refusal shown for an earlier project or mode must not stay on the page.
    refusal_->hide();
    std::shared_ptr<SettingsBindingTarget> target = bindingTarget();
    if (activeSettingsMode() != PSMode::projectSettings) {
        // A default that was never set counts as off.
        useBuildFolder_->setChecked(appController().defaults().objectForKey(DefaultsKeys::buildFolderActive).toBool().value_or(false));
    } else {
        LPProjectSettings* settings = appController().selectedProjectSettings();
        // Without a project's settings or a target there is nothing to bind, so the section is
        // returned with its controls as they are.
        if (!settings || !target) return {section_};
        useBuildFolder_->setChecked(settings->buildFolderActive().value_or(false));
    }
    // Called explicitly because setChecked() emits toggled only on a change, and the Apply button
    // depends on the mode too. Going from a project to the defaults with the box checked both
    // times would otherwise leave Apply enabled.
    updateFolderControls();
    bindFolderName(buildFolderName_, *target, "buildFolderName", "build folder", "build");
    bindFolderName(sourceFolderName_, *target, "sourceFolderName", "source folder", "source");
    bindings_.bind(cleanBuild_, *target, "cleanBuild");
    bindings_.bind(abortOnError_, *target, "abortBuildOnError");
    bindings_.bind(autoBuildNewItems_, *target, "autoBuildNewItems");
    bindings_.bind(gitIgnore_, *target, "gitIgnoreBuildFolder");
    return {section_};
}

void BuildSettingsPage::updateFolderControls() {
    // With the box checked in the defaults, both names can be edited but Apply stays disabled.
    const bool on = useBuildFolder_->isChecked();
    buildFolderName_->setEnabled(on);
    sourceFolderName_->setEnabled(on);
    // Apply moves a project's outputs; the defaults for new projects have none.
    apply_->setEnabled(on && activeSettingsMode() == PSMode::projectSettings);
}

// The build folder check box is missing from the list because it is never bound.
void BuildSettingsPage::didResignActiveStatus() {
    for (QWidget* control : std::initializer_list<QWidget*>{buildFolderName_, sourceFolderName_, cleanBuild_,
                                                            abortOnError_, autoBuildNewItems_, gitIgnore_})
        bindings_.unbind(control);
}

void BuildSettingsPage::switchBuildFolder(bool on) {
    LPProject* project = appController().selectedProjectOrFramework();
    if (!project) return;
    LPProjectSettings* settings = project->settings();
    // Read from the store, since the check box already shows the new state. A click to turn the
    // folder on passes on as true and wasActive as false; Apply on an active folder passes true
    // for both. Missing settings or an unset value count as inactive.
    const bool wasActive = settings && settings->buildFolderActive().value_or(false);
    // Waits until the model is idle, moves the outputs, sets the web root
    // and tells the preview server.
    appController().modelController().edits().switchBuildFolder(project, on, wasActive, false);
}

void BuildSettingsPage::useBuildFolderCheckboxAction() {
    const bool on = useBuildFolder_->isChecked();
    // In the defaults there are no outputs to move, so the choice is simply stored.
    if (activeSettingsMode() != PSMode::projectSettings) {
        appController().defaults().set(DefaultsKeys::buildFolderActive, Value(on));
        return;
    }
    switchBuildFolder(on);
}

void BuildSettingsPage::applyBuildFolderChangesButtonAction() {
    if (activeSettingsMode() != PSMode::projectSettings) return;
    LPProjectSettings* settings = appController().selectedProjectSettings();
    // A project whose build folder was never switched on or off has no stored state to apply
    // again.
    if (!settings || !settings->buildFolderActive()) return;
    const bool active = *settings->buildFolderActive();
    // Ends editing before the move, so a folder name still being typed is taken into account when
    // the outputs go to the new folders.
    endEditing();
    switchBuildFolder(active);
}

}  // namespace pelorin
