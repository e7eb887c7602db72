#include "ui/settings/PSGeneralCategoryController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "model/Entities.h"
#include "model/EnvironmentVariableApproval.h"
#include "model/HookApprovalKeeper.h"
#include "model/LPModelController.h"
#include "model/ModelLookups.h"
#include "platform/AsciiCase.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "indexing/ProjectPaths.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "ui/kit/BoundedImageReader.h"
#include "ui/kit/LPActionImageView.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/SettingsListViewController.h"
#include "ui/settings/PSSectionDivider.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/PSSkippedItemsTableController.h"
#include "ui/settings/PSVariablesTableController.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

namespace {

constexpr const char* kSkippedFolders = "skippedFoldersString";
constexpr const char* kVariables = "environmentVariableEntries";

std::vector<std::string> stringsOf(const Value& value) {
    std::vector<std::string> out;
    if (const Value::Array* array = value.arrayPtr())
        for (const Value& v : *array)
            if (const std::string* s = v.stringPtr()) out.push_back(*s);
    return out;
}

Value arrayOf(const std::vector<std::string>& strings) {
    Value::Array array;
    for (const std::string& s : strings) array.emplace_back(s);
    return Value(std::move(array));
}

}  // namespace

PSGeneralCategoryController::PSGeneralCategoryController(SettingsAppController& appController)
    : PSCategoryController(appController) {
    intro_ = makeSection("introSectionView");
    intro_->setTitle(QString("General Project Settings"));
    auto* top = new QHBoxLayout;
    icon_ = new LPActionImageView(intro_);
    icon_->setObjectName("projectIconImageView");
    icon_->setFixedSize(64, 64);
    top->addWidget(icon_, 0, Qt::AlignTop);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addLayout(form, 1);
    nameField_ = new QLineEdit(intro_);
    nameField_->setObjectName("projectNameTextField");
    form->addRow("Project Name:", nameField_);
    environment_ = new QComboBox(intro_);
    environment_->setObjectName("buildEnvironmentPopUpButton");
    environment_->addItem("Production", 0);
    environment_->addItem("Development", 1);
    form->addRow("Build Environment:", environment_);
    hideConfig_ = new QCheckBox("Hide the configuration file (.config.pelorin3)", intro_);
    hideConfig_->setObjectName("hideConfigFileCheckbox");
    form->addRow(QString(), hideConfig_);
    intro_->contentLayout()->addLayout(top);
    intro_->contentLayout()->addWidget(new PSSectionDivider(intro_));
    auto* skippedLabel = new QLabel("Folders with these names are skipped when the project is indexed:", intro_);
    skippedLabel->setWordWrap(true);
    intro_->contentLayout()->addWidget(skippedLabel);
    auto* skippedTable = new StaticListTableView(intro_);
    skippedTable->setObjectName("skippedItemsTableView");
    intro_->contentLayout()->addWidget(skippedTable);
    skipped_ = new PSSkippedItemsTableController(
        skippedTable, [this](const std::string& joined) { saveSkippedItems(joined); }, intro_);

    variablesSection_ = makeSection("variablesSectionView");
    variablesSection_->setTitle(QString("Environment Variables"));
    variablesSection_->setSubtitle(QString(
        "Available when files are processed and when running Hooks or Build Steps. Names may contain only uppercase "
        "ASCII letters, numbers, and underscores."));
    approval_ = new QWidget(variablesSection_);
    approval_->setObjectName("variablesApprovalBanner");
    auto* approvalRow = new QHBoxLayout(approval_);
    approvalRow->setContentsMargins(0, 0, 0, 0);
    approvalText_ = new QLabel(approval_);
    approvalText_->setObjectName("variablesApprovalTextField");
    approvalText_->setWordWrap(true);
    approvalRow->addWidget(approvalText_, 1);
    approve_ = new QPushButton("Approve", approval_);
    approve_->setObjectName("approveVariablesButton");
    approvalRow->addWidget(approve_, 0, Qt::AlignTop);
    approval_->setVisible(false);
    variablesSection_->contentLayout()->addWidget(approval_);
    QObject::connect(approve_, &QPushButton::clicked, approve_, [this] { approveVariables(); });
    auto* variablesTable = new StaticListTableView(variablesSection_);
    variablesTable->setObjectName("variablesTableView");
    variablesSection_->contentLayout()->addWidget(variablesTable);
    variables_ = new PSVariablesTableController(
        variablesTable, [this](const std::vector<std::string>& entries) { saveVariables(entries); },
        [this] {
            // After the edit has ended: the synchronisation rebuilds the page.
            MainLoop::post([this, alive = std::weak_ptr<bool>(alive_)] {
                if (auto a = alive.lock(); a && *a)
                    syncBuildEnvironmentState(ProjectSettingsEnvironmentSyncPriority::nodeEnvValue);
            });
        },
        variablesSection_);
    variablesTable->horizontalHeader()->setStretchLastSection(true);
    variablesTable->setColumnWidth(0, 200);

    QObject::connect(nameField_, &QLineEdit::textEdited, nameField_, [this](const QString& text) {
        if (text.trimmed().isEmpty()) nameField_->setText("Untitled");
    });
    QObject::connect(nameField_, &QLineEdit::editingFinished, nameField_, [this] { projectNameTextFieldAction(); });
    QObject::connect(nameField_, &QLineEdit::returnPressed, nameField_, [this] { endEditing(); });
    QObject::connect(environment_, QOverload<int>::of(&QComboBox::activated), environment_,
                     [this](int) { buildEnvironmentPopUpButtonAction(); });
}

PSGeneralCategoryController::~PSGeneralCategoryController() {
    *alive_ = false;
    bindings_.unbindAll();
}

std::vector<PSSectionView*> PSGeneralCategoryController::sectionViews() {
    SettingsAppController& app = appController();
    if (activeSettingsMode() != PSMode::projectSettings) {
        icon_->setEnabled(false);
        icon_->setImage(projectIconImage(nullptr));
        bindings_.unbind(nameField_);
        nameField_->setText("Not Applicable");
        nameField_->setEnabled(false);
        skipped_->reloadWithRawSkippedItemsString(app.defaults().stringForKey(kSkippedFolders).value_or(""));
        variables_->reloadWithRawVariableStrings(stringsOf(app.defaults().objectForKey(kVariables)));
        approval_->setVisible(false);
        const auto defaults = SettingsBindingTarget::userDefaults(app.defaults());
        bindings_.bind(hideConfig_, *defaults, "hideConfigFile");
        bindings_.bind(environment_, *defaults, "buildEnvironment");
        return {intro_, variablesSection_};
    }
    // A refresh may change the project's icon and variables (its
    // configuration file names them): shown again while this page is the
    // one chosen.
    refreshObservation_ = NotificationCenter::defaultCenter().observe(
        LPModelController::FinishedRefreshingNotification, nullptr,
        [this, alive = std::weak_ptr<bool>(alive_)](const Notification&) {
            MainLoop::post([this, alive] {
                auto a = alive.lock();
                SettingsListViewController* list = appController().settingsListViewController();
                if (!a || !*a || activeSettingsMode() != PSMode::projectSettings || !list ||
                    list->selectedCategory() != PSCategories::general)
                    return;
                icon_->setImage(projectIconImage(appController().selectedProjectOrFramework()));
                // The file may have brought other variables.
                if (LPProjectSettings* settings = appController().selectedProjectSettings())
                    variables_->reloadWithRawVariableStrings(
                        settings->environmentVariableEntries().value_or(std::vector<std::string>{}));
                updateApprovalBanner();
            });
        });
    LPProject* project = app.selectedProjectOrFramework();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    ObjectContext* main = app.modelController().mainMOC();
    if (!project || !settings || !main) return {intro_, variablesSection_};
    icon_->setImage(projectIconImage(project));
    icon_->setEnabled(true);
    nameField_->setEnabled(true);
    bindings_.bind(nameField_, *SettingsBindingTarget::modelObject(*main, *project), "displayValue");
    const auto target = SettingsBindingTarget::modelObject(*main, *settings);
    bindings_.bind(hideConfig_, *target, "hideConfigFile");
    bindings_.bind(environment_, *target, "buildEnvironment");
    skipped_->reloadWithRawSkippedItemsString(settings->skippedFoldersString().value_or(""));
    variables_->reloadWithRawVariableStrings(settings->environmentVariableEntries().value_or(std::vector<std::string>{}));
    updateApprovalBanner();
    return {intro_, variablesSection_};
}

void PSGeneralCategoryController::updateApprovalBanner() {
    LPProject* project =
        activeSettingsMode() == PSMode::projectSettings ? appController().selectedProjectOrFramework() : nullptr;
    const bool held = project && EnvironmentVariableApproval::awaitsApproval(
                                     *project, appController().modelController().approvedHookHashes());
    if (held) {
        std::string names;
        for (const std::string& name : EnvironmentVariableApproval::heldNames(*project))
            names += (names.empty() ? "" : ", ") + name;
        approvalText_->setText(QString::fromStdString(
            "Awaiting approval: these variables (" + names +
            ") came with the project's configuration file and are not passed to the tools it runs until you "
            "approve them. Read them first: a variable such as NODE_OPTIONS or LD_PRELOAD can run any code."));
        if (!approvalText_->property("followsLook").toBool()) {
            LookFollower::paint(approvalText_, {{QPalette::WindowText, &Palette::warningTextColor}});
            approvalText_->setProperty("followsLook", true);
        }
    }
    approval_->setVisible(held);
}

void PSGeneralCategoryController::approveVariables() {
    if (activeSettingsMode() != PSMode::projectSettings) return;
    appController().modelController().approvals().recordEnvironmentVariablesApproval(
        appController().selectedProjectOrFramework());
    updateApprovalBanner();
}

void PSGeneralCategoryController::didResignActiveStatus() {
    bindings_.unbind(nameField_);
    bindings_.unbind(hideConfig_);
    bindings_.unbind(environment_);
    refreshObservation_ = Subscription();
}

void PSGeneralCategoryController::saveSkippedItems(const std::string& joined) {
    if (activeSettingsMode() != PSMode::projectSettings) {
        appController().defaults().set(kSkippedFolders, Value(joined));
        return;
    }
    if (LPProjectSettings* settings = appController().selectedProjectSettings()) settings->setSkippedFoldersString(joined);
}

void PSGeneralCategoryController::saveVariables(const std::vector<std::string>& entries) {
    if (activeSettingsMode() != PSMode::projectSettings) {
        appController().defaults().set(kVariables, arrayOf(entries));
        return;
    }
    if (LPProjectSettings* settings = appController().selectedProjectSettings()) {
        settings->setEnvironmentVariableEntries(entries);
        // Written here, by the user: in effect at once.
        appController().modelController().approvals().recordEnvironmentVariablesApproval(
            settings->parentProject());
        updateApprovalBanner();
    }
}

void PSGeneralCategoryController::buildEnvironmentPopUpButtonAction() {
    syncBuildEnvironmentState(ProjectSettingsEnvironmentSyncPriority::buildEnvironmentValue);
}

PSGeneralCategoryController::DefaultsSync PSGeneralCategoryController::syncDefaults(
    const std::vector<std::string>& entries, const Value& buildEnvironment, ProjectSettingsEnvironmentSyncPriority priority) {
    DefaultsSync out;
    std::vector<std::string> rewritten;
    const std::optional<std::int64_t> environment = buildEnvironment.toInteger();
    for (const std::string& entry : entries) {
        const std::size_t separator = entry.find(":::");
        if (entry.substr(0, separator) != "NODE_ENV") {
            rewritten.push_back(entry);
            continue;
        }
        if (priority == ProjectSettingsEnvironmentSyncPriority::nodeEnvValue) {
            if (separator != std::string::npos) {
                std::string value = entry.substr(separator + 3);
                value = value.substr(0, value.find(":::"));
                if (equalsIgnoringASCIICase(value, "production"))
                    out.buildEnvironment = 0;
                else if (equalsIgnoringASCIICase(value, "development"))
                    out.buildEnvironment = 1;
            }
            rewritten.push_back(entry);
        } else if (environment == 1) {
            rewritten.push_back("NODE_ENV:::development");
        } else if (environment == 0) {
            rewritten.push_back("NODE_ENV:::production");
        } else {
            rewritten.push_back(entry);
        }
    }
    if (priority == ProjectSettingsEnvironmentSyncPriority::buildEnvironmentValue) out.entries = std::move(rewritten);
    return out;
}

void PSGeneralCategoryController::syncBuildEnvironmentState(ProjectSettingsEnvironmentSyncPriority priority) {
    SettingsAppController& app = appController();
    if (activeSettingsMode() == PSMode::projectSettings) {
        if (LPProjectSettings* settings = app.selectedProjectSettings())
            BuildEnvironment::syncBuildEnvironmentWithNodeEnv(*settings, priority);
    } else {
        const Value stored = app.defaults().objectForKey(kVariables);
        if (stored.isArray()) {
            const DefaultsSync sync =
                syncDefaults(stringsOf(stored), app.defaults().objectForKey("buildEnvironment"), priority);
            if (sync.buildEnvironment) app.defaults().set("buildEnvironment", Value(*sync.buildEnvironment));
            if (sync.entries) app.defaults().set(kVariables, arrayOf(*sync.entries));
        }
    }
    app.updateSettingsInspector();
}

QImage PSGeneralCategoryController::projectIconImage(LPProject* project) {
    const std::string name = project ? project->iconImageName().value_or("") : std::string();
    if (!name.empty() && name.front() == '/') {
        const std::string path = standardizePath(ModelLookups::rootPath(project).value_or("") + name);
        // Only a picture inside the project.
        if (ProjectPaths::isInsideOrEqual(path, ModelLookups::rootPath(project).value_or("/"))) {
            // At most twice the size shown, whatever size it declares.
            const QImage own = BoundedImageReader::read(QString::fromStdString(path), QSize(128, 128)).image;
            if (!own.isNull()) return own;
        }
    }
    // The plain project picture: braces on a soft disc.
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 155, 60));
    p.drawEllipse(QRectF(4, 4, 120, 120));
    QFont font = p.font();
    font.setPixelSize(52);
    p.setFont(font);
    p.setPen(QColor(120, 120, 126));
    p.drawText(QRectF(0, 0, 128, 122), Qt::AlignCenter, "{ }");
    return image;
}

void PSGeneralCategoryController::projectNameTextFieldAction() {
    LPProject* project = appController().selectedProjectOrFramework();
    if (!project || activeSettingsMode() != PSMode::projectSettings) return;
    const QString trimmed = nameField_->text().trimmed();
    if (trimmed.isEmpty()) {
        std::string name = std::filesystem::path(ModelLookups::rootPath(project).value_or("")).filename().string();
        project->setDisplayValue(name.empty() ? std::string("Untitled") : name);
    }
    project->setDisplayValueWasSetByUser(!trimmed.isEmpty());
}

}  // namespace pelorin
