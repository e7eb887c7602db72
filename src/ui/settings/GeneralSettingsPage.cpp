#include "ui/settings/GeneralSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "indexing/ProjectPaths.h"
#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/EnvironmentVariableApproval.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/AsciiCase.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "ui/kit/ActionImageView.h"
#include "ui/kit/BoundedImageReader.h"
#include "ui/kit/EnumChoices.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ProjectIconImage.h"
#include "ui/kit/StaticListTableView.h"
#include "ui/settings/PSProjectIconItem.h"
#include "ui/settings/PSSectionDivider.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/PSSkippedItemsTableController.h"
#include "ui/settings/PSVariablesTableController.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/SettingsListPane.h"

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

// The chooser's frame: tells when it has closed (a click elsewhere, Esc).
class IconPopover : public QFrame {
public:
    IconPopover(QWidget* parent, std::function<void()> closed)
        : QFrame(parent, Qt::Popup), closed_(std::move(closed)) {}

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (closed_) closed_();
    }

private:
    std::function<void()> closed_;
};

constexpr int kIconColumns = 7;
constexpr int kIconRows = 7;

}  // namespace

GeneralSettingsPage::GeneralSettingsPage(SettingsAppController& appController) : SettingsPage(appController) {
    intro_ = makeSection("introSectionView");
    intro_->setTitle(QString("General Project Settings"));
    auto* top = new QHBoxLayout;
    icon_ = new ActionImageView(intro_);
    icon_->setObjectName("projectIconImageView");
    icon_->setFixedSize(64, 64);
    icon_->setToolTip("Choose an icon for the project");
    top->addWidget(icon_, 0, Qt::AlignTop);
    QObject::connect(icon_, &ActionImageView::triggered, icon_, [this] { projectIconImageViewAction(); });
    // The stock icons and the plain one take the palette's colours.
    LookFollower::follow(icon_, [this] { showIcon(); });

    popover_ = new IconPopover(icon_, [this] { popoverDidClose(); });
    popover_->setObjectName("projectIconPopover");
    popover_->setFrameShape(QFrame::StyledPanel);
    auto* popoverColumn = new QVBoxLayout(popover_);
    popoverColumn->setContentsMargins(6, 6, 6, 6);
    collection_ = new QListView(popover_);
    collection_->setObjectName("projectIconCollectionView");
    collection_->setViewMode(QListView::IconMode);
    collection_->setMovement(QListView::Static);
    collection_->setResizeMode(QListView::Adjust);
    collection_->setWrapping(true);
    collection_->setUniformItemSizes(true);
    collection_->setGridSize(QSize(PSProjectIconItemDelegate::cellSide, PSProjectIconItemDelegate::cellSide));
    collection_->setSelectionMode(QAbstractItemView::SingleSelection);
    collection_->setFrameShape(QFrame::NoFrame);
    collection_->setMouseTracking(true);
    collection_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collection_->setItemDelegate(new PSProjectIconItemDelegate(collection_));
    iconChoices_ = new PSProjectIconListModel(collection_);
    collection_->setModel(iconChoices_);
    // Room for a scroll bar should the list grow beyond the rows shown.
    collection_->setFixedSize(kIconColumns * PSProjectIconItemDelegate::cellSide + 16,
                              kIconRows * PSProjectIconItemDelegate::cellSide + 4);
    popoverColumn->addWidget(collection_);
    LookFollower::paint(collection_, {{QPalette::Base, &Palette::appSecondaryPaneBackgroundColor},
                                      {QPalette::Window, &Palette::appSecondaryPaneBackgroundColor}});
    popover_->setAutoFillBackground(true);
    LookFollower::paint(popover_, {{QPalette::Window, &Palette::appSecondaryPaneBackgroundColor}});
    // A choice made with the pointer or the keyboard.
    QObject::connect(collection_->selectionModel(), &QItemSelectionModel::selectionChanged, collection_, [this] {
        const QModelIndexList chosen = collection_->selectionModel()->selectedIndexes();
        if (!chosen.isEmpty()) collectionViewDidSelectItem(chosen.front());
    });
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addLayout(form, 1);
    nameField_ = new QLineEdit(intro_);
    nameField_->setObjectName("projectNameTextField");
    form->addRow("Project Name:", nameField_);
    environment_ = new QComboBox(intro_);
    environment_->setObjectName("buildEnvironmentPopUpButton");
    for (const auto& choice : kBuildEnvironmentChoices)
        environment_->addItem(choice.label, static_cast<int>(choice.number()));
    form->addRow("Build Environment:", environment_);
    intro_->contentLayout()->addLayout(top);
    // Below the icon and the fields, across the whole section: beside the
    // icon the fields' column is too narrow for it.
    hideConfig_ = new QCheckBox("Hide the configuration file (.config.pelorin3)", intro_);
    hideConfig_->setObjectName("hideConfigFileCheckbox");
    intro_->contentLayout()->addWidget(hideConfig_);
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
        if (!text.trimmed().isEmpty()) return;
        // Still the user's edit: Return stores it.
        nameField_->setText("Untitled");
        nameField_->setModified(true);
        nameField_->selectAll();
    });
    QObject::connect(nameField_, &QLineEdit::editingFinished, nameField_, [this] { projectNameTextFieldAction(); });
    QObject::connect(nameField_, &QLineEdit::returnPressed, nameField_, [this] { endEditing(); });
    QObject::connect(environment_, QOverload<int>::of(&QComboBox::activated), environment_,
                     [this](int) { buildEnvironmentPopUpButtonAction(); });
}

GeneralSettingsPage::~GeneralSettingsPage() {
    *alive_ = false;
    bindings_.unbindAll();
}

std::vector<PSSectionView*> GeneralSettingsPage::sectionViews() {
    SettingsAppController& app = appController();
    if (activeSettingsMode() != PSMode::projectSettings) {
        icon_->setEnabled(false);
        iconShowsProject_ = false;
        showIcon();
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
        ModelController::FinishedRefreshingNotification, nullptr,
        [this, alive = std::weak_ptr<bool>(alive_)](const Notification&) {
            MainLoop::post([this, alive] {
                auto a = alive.lock();
                SettingsListPane* list = appController().settingsListPane();
                if (!a || !*a || activeSettingsMode() != PSMode::projectSettings || !list ||
                    list->selectedCategory() != PSCategories::general)
                    return;
                showIcon();
                // The file may have brought other variables and skipped
                // folders; the table would otherwise save its own over them.
                if (LPProjectSettings* settings = appController().selectedProjectSettings()) {
                    variables_->reloadWithRawVariableStrings(
                        settings->environmentVariableEntries().value_or(std::vector<std::string>{}));
                    const std::string skipped = settings->skippedFoldersString().value_or("");
                    if (skipped != shownSkipped_) {
                        shownSkipped_ = skipped;
                        skipped_->reloadWithRawSkippedItemsString(skipped);
                    }
                }
                updateApprovalBanner();
            });
        });
    LPProject* project = app.selectedProjectOrFramework();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    ObjectContext* main = app.modelController().contexts().mainContext();
    if (!project || !settings || !main) return {intro_, variablesSection_};
    iconShowsProject_ = true;
    showIcon();
    icon_->setEnabled(true);
    nameField_->setEnabled(true);
    bindings_.bind(nameField_, *SettingsBindingTarget::modelObject(*main, *project), "displayValue");
    const auto target = SettingsBindingTarget::modelObject(*main, *settings);
    bindings_.bind(hideConfig_, *target, "hideConfigFile");
    bindings_.bind(environment_, *target, "buildEnvironment");
    shownSkipped_ = settings->skippedFoldersString().value_or("");
    skipped_->reloadWithRawSkippedItemsString(shownSkipped_);
    variables_->reloadWithRawVariableStrings(settings->environmentVariableEntries().value_or(std::vector<std::string>{}));
    updateApprovalBanner();
    return {intro_, variablesSection_};
}

void GeneralSettingsPage::updateApprovalBanner() {
    LPProject* project =
        activeSettingsMode() == PSMode::projectSettings ? appController().selectedProjectOrFramework() : nullptr;
    const bool held =
        project && EnvironmentVariableApproval::awaitsApproval(
                       *project, appController().modelController().approvals().approvedHookHashes());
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

void GeneralSettingsPage::approveVariables() {
    if (activeSettingsMode() != PSMode::projectSettings) return;
    appController().modelController().approvals().recordEnvironmentVariablesApproval(
        appController().selectedProjectOrFramework());
    updateApprovalBanner();
}

void GeneralSettingsPage::didResignActiveStatus() {
    bindings_.unbind(nameField_);
    bindings_.unbind(hideConfig_);
    bindings_.unbind(environment_);
    refreshObservation_ = Subscription();
}

void GeneralSettingsPage::saveSkippedItems(const std::string& joined) {
    if (activeSettingsMode() != PSMode::projectSettings) {
        appController().defaults().set(kSkippedFolders, Value(joined));
        return;
    }
    if (LPProjectSettings* settings = appController().selectedProjectSettings()) {
        shownSkipped_ = joined;
        settings->setSkippedFoldersString(joined);
    }
}

void GeneralSettingsPage::saveVariables(const std::vector<std::string>& entries) {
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

void GeneralSettingsPage::buildEnvironmentPopUpButtonAction() {
    syncBuildEnvironmentState(ProjectSettingsEnvironmentSyncPriority::buildEnvironmentValue);
}

GeneralSettingsPage::DefaultsSync GeneralSettingsPage::syncDefaults(
    const std::vector<std::string>& entries, const Value& buildEnvironment,
    ProjectSettingsEnvironmentSyncPriority priority) {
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

void GeneralSettingsPage::syncBuildEnvironmentState(ProjectSettingsEnvironmentSyncPriority priority) {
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

QImage GeneralSettingsPage::projectIconImage(LPProject* project) {
    const std::string name = project ? project->iconImageName().value_or("") : std::string();
    if (!name.empty() && name.front() == '/') {
        const std::string path = standardizePath(ModelLookups::rootPath(project).value_or("") + name);
        // Only a picture inside the project.
        if (ProjectPaths::isInsideOrEqual(path, ModelLookups::rootPath(project).value_or("/"))) {
            // At most twice the size shown, whatever size it declares.
            QImage own = BoundedImageReader::read(QString::fromStdString(path), QSize(128, 128)).image;
            if (!own.isNull()) return own;
        }
    }
    const QColor tint = ProjectIconImage::tint(Palette::current());
    if (!name.empty() && name.front() != '/' && !ProjectIconImage::named(name).isNull())
        return ProjectIconImage::disc(name, 64, tint);
    if (!ProjectIconImage::named(ProjectIconImage::plainName).isNull())
        return ProjectIconImage::disc(ProjectIconImage::plainName, 64, tint);
    // The plain project picture without its drawing: braces on a soft disc.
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

void GeneralSettingsPage::projectNameTextFieldAction() {
    LPProject* project = appController().selectedProjectOrFramework();
    if (!project || activeSettingsMode() != PSMode::projectSettings) return;
    ProjectEdits& edits = appController().modelController().edits();
    // The field's binding has stored a name of the user's own already.
    if (nameField_->text().trimmed().isEmpty()) {
        edits.nameProjectAfterItsFolder(project, "Untitled");
    } else {
        edits.nameProject(project, project->displayValue().value_or(""));
    }
}

void GeneralSettingsPage::showIcon() {
    icon_->setImage(projectIconImage(iconShowsProject_ ? appController().selectedProjectOrFramework() : nullptr));
}

const std::vector<PSProjectIconItem>& GeneralSettingsPage::projectIconDataArray() const {
    return iconChoices_->items();
}

void GeneralSettingsPage::projectIconImageViewAction() {
    if (!icon_->isEnabled() || !icon_->window() || popover_->isVisible()) return;
    popoverWillShow();
    popover_->adjustSize();
    // Beside the icon, on its right where there is room, else on its left;
    // kept on the icon's screen.
    const QSize size = popover_->sizeHint();
    const QPoint iconTopLeft = icon_->mapToGlobal(QPoint(0, 0));
    QPoint at(iconTopLeft.x() + icon_->width() + 4, iconTopLeft.y() + icon_->height() / 2 - size.height() / 2);
    if (const QScreen* screen = icon_->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.x() + size.width() > area.right()) at.setX(iconTopLeft.x() - 4 - size.width());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    popover_->move(at);
    popover_->show();
    popover_->raise();
    collection_->setFocus(Qt::PopupFocusReason);
}

void GeneralSettingsPage::popoverWillShow() {
    if (iconChoices_->items().empty()) {
        std::vector<PSProjectIconItem> choices;
        for (const std::string& name : ProjectIconImage::offeredNames())
            choices.emplace_back(ProjectIconImage::named(name), name);
        iconChoices_->setItems(std::move(choices));
    }
    // The project's icon shows chosen (choosing it again changes nothing);
    // the keys move on from it.
    collection_->selectionModel()->clear();
    LPProject* project = appController().selectedProjectOrFramework();
    const std::string current = project ? project->iconImageName().value_or("") : std::string();
    const std::vector<PSProjectIconItem>& items = iconChoices_->items();
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (current.empty() || items[row].imageUID != current) continue;
        const QModelIndex index = iconChoices_->index(static_cast<int>(row), 0);
        collection_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        collection_->scrollTo(index);
        break;
    }
    collection_->viewport()->update();
}

void GeneralSettingsPage::popoverDidClose() { iconChoices_->setItems({}); }

void GeneralSettingsPage::collectionViewDidSelectItem(const QModelIndex& index) {
    const PSProjectIconItem* choice = iconChoices_->item(index);
    if (!choice || activeSettingsMode() != PSMode::projectSettings) return;
    LPProject* project = appController().selectedProjectOrFramework();
    if (!project || project->iconImageName() == choice->imageUID) return;
    appController().modelController().edits().chooseProjectIcon(project, choice->imageUID);
    EntityValues::processPendingChanges(appController().modelController().contexts().mainContext());
    iconShowsProject_ = true;
    showIcon();
    NotificationCenter::defaultCenter().post(ProjectIconImage::didChangeNotification, this);
}

}  // namespace pelorin
