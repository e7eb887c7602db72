/*
 * Shows a project's dates, build environment and content counts, and lets the user change the
 * environment or start a build. Each call of mainContentViews fills the labels from the project
 * the host's services name at that moment. The last built date also follows the project between
 * such calls: showLastBuiltDate subscribes to it, and its callback updates the label through the
 * same method. observedProject_ holds the id of the subscribed project, so a refill for the same
 * project keeps the subscription.
 */
#include "ui/inspectors/ProjectInfoFileInspectorPane.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

#include "model/BuildEnvironment.h"
#include "model/Entities.h"
#include "model/EntityValues.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/InspectorBottomBarView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/InspectorPaneText.h"

namespace pelorin {

namespace {

// Seconds from 1970 to the reference date of stored dates (2001-01-01).
constexpr qint64 kReferenceDateOffset = 978307200;

QLabel* value(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Without this the label would guess the format and could render a value as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A narrow pane wraps a long value instead of cutting it off.
    label->setWordWrap(true);
    return label;
}

QFormLayout* form(QWidget* section) {
    auto* layout = new QFormLayout(section);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(10);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return layout;
}

}  // namespace

ProjectInfoFileInspectorPane::ProjectInfoFileInspectorPane(FileInspectorPane& host)
    : FileInspectorChildPane(paneName, host),
      info_(own(new InspectorPaneSectionView)),
      contents_(own(new InspectorPaneSectionView)) {
    setTopPaddingForScrollablePanes(topPaddingForSinglePane);
    info_->setObjectName("infoSectionView");
    info_->setTitle(QString("Project Summary"));
    contents_->setObjectName("contentsSectionView");
    contents_->setTitle(QString("Contents"));

    created_ = value("creationDateTextField", info_);
    built_ = value("lastBuiltDateTextField", info_);
    // A date reads as one piece: its label takes the date's whole width
    // rather than wrap (a wrapping label may be given less, and cuts it).
    created_->setWordWrap(false);
    built_->setWordWrap(false);
    environment_ = new QComboBox(info_);
    environment_->setObjectName("environmentPopUpButton");
    // The tags are the stored values: mainContentViews looks them up and
    // environmentPopUpButtonAction writes them back.
    environment_->addItem("Production", QVariant::fromValue<qlonglong>(0));
    environment_->addItem("Development", QVariant::fromValue<qlonglong>(1));
    QFormLayout* infoForm = form(info_);
    infoForm->addRow(InspectorPaneText::caption("Added:", info_), created_);
    infoForm->addRow(InspectorPaneText::caption("Last Built:", info_), built_);
    infoForm->addRow(InspectorPaneText::caption("Environment:", info_), environment_);
    // activated fires for the user's choice, not for setCurrentIndex, so filling the pane does not
    // write the setting.
    QObject::connect(environment_, &QComboBox::activated, this,
                     [this](int) { environmentPopUpButtonAction(); });

    stylesheets_ = value("stylesheetsCountTextField", contents_);
    scripts_ = value("scriptsCountTextField", contents_);
    images_ = value("imagesCountTextField", contents_);
    others_ = value("otherFilesCountTextField", contents_);
    folders_ = value("foldersCountTextField", contents_);
    QFormLayout* contentsForm = form(contents_);
    contentsForm->addRow(InspectorPaneText::caption("Stylesheets:", contents_), stylesheets_);
    contentsForm->addRow(InspectorPaneText::caption("Scripts:", contents_), scripts_);
    contentsForm->addRow(InspectorPaneText::caption("Images:", contents_), images_);
    contentsForm->addRow(InspectorPaneText::caption("Other Files:", contents_), others_);
    contentsForm->addRow(InspectorPaneText::caption("Folders:", contents_), folders_);
}

QString ProjectInfoFileInspectorPane::formattedDate(const Date& date) {
    // Stored seconds count from 2001, Qt's from 1970. A date of 0 gives 978307200 * 1000 =
    // 978307200000 ms, midnight UTC on 1 January 2001.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(
        (date.secondsSinceReferenceDate + static_cast<double>(kReferenceDateOffset)) * 1000.0));
    const QLocale locale;
    // To the minute: seconds only widen the pane's narrow value column.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Takes the separator along with the seconds: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP"
    // keeps its AP. A format without seconds stays as it is.
    time.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    QString text = locale.toString(when.toLocalTime(), locale.dateFormat(QLocale::ShortFormat) + " " + time);
    return text;
}

void ProjectInfoFileInspectorPane::showLastBuiltDate(LPProject& project) {
    const std::optional<Date> built = project.lastBuiltDate();
    built_->setText(built ? formattedDate(*built) : QString("Never"));
    // The text above is refreshed on each call, but the subscription stays when the project is the
    // same. The callback relies on this: it calls this method again and must not cancel the
    // observation it runs in.
    if (observedProject_ == project.objectID()) return;
    builtObservation_.cancel();
    // Cleared before the context is checked, so a project without a context is not taken for an
    // observed one on the next call.
    observedProject_.reset();
    ObjectContext* main = project.context();
    if (!main) return;
    observedProject_ = project.objectID();
    // The observation ends with this pane (the subscription is its own).
    builtObservation_ = EntityValues::observe(project.objectID(), "lastBuiltDate", main,
                                              [this](const EntityValues::Change& change) {
                                                  // After a deletion there is no date left to read, so
                                                  // the label keeps its last text.
                                                  if (change.entityDeleted) return;
                                                  LPProject* shown = currentProject();
                                                  // The selection may have moved on while the old
                                                  // project is still observed; its changes must not
                                                  // overwrite the label.
                                                  if (shown && shown->objectID() == observedProject_)
                                                      showLastBuiltDate(*shown);
                                              });
}

// Null both when the service is not set and when it returns no project; callers check for it.
LPProject* ProjectInfoFileInspectorPane::currentProject() const {
    const auto& services = parentController().services();
    return services.selectedProjectOrFramework ? services.selectedProjectOrFramework() : nullptr;
}

std::vector<InspectorPaneSectionView*> ProjectInfoFileInspectorPane::mainContentViews() {
    LPProject* project = currentProject();
    if (!project) return {};
    const std::optional<Date> created = project->creationDate();
    created_->setText(created ? formattedDate(*created) : QString("Unknown"));
    showLastBuiltDate(*project);
    LPProjectSettings* settings = project->settings();
    const std::optional<std::int64_t> stored = settings ? settings->buildEnvironment() : std::nullopt;
    // findData gives -1 for a value that is neither 0 nor 1, so 2 selects nothing, just as an
    // unset value does.
    environment_->setCurrentIndex(stored ? environment_->findData(QVariant::fromValue<qlonglong>(*stored))
                                         : -1);
    // A missing count reads as 0.
    auto count = [](QLabel* field, const std::optional<std::int64_t>& n) {
        field->setText(FileInspectorPane::formattedCount(n.value_or(0)));
    };
    count(images_, project->countImages());
    count(scripts_, project->countScripts());
    count(stylesheets_, project->countStylesheets());
    count(folders_, project->countFolders());
    count(others_, project->countOther());
    parentController().configureSharedFooter(*this, "Build Project");
    return {info_, contents_};
}

QWidget* ProjectInfoFileInspectorPane::footerView() { return parentController().singleButtonFooterView(); }

void ProjectInfoFileInspectorPane::didPressPrimaryFooterButton() {
    const auto& services = parentController().services();
    // The project is looked up at the press rather than remembered from the last fill.
    LPProject* project = currentProject();
    if (project && services.buildProject) services.buildProject(project);
}

void ProjectInfoFileInspectorPane::environmentPopUpButtonAction() {
    const int index = environment_->currentIndex();
    if (index < 0) return;
    const std::int64_t tag = environment_->itemData(index).toLongLong();
    LPProject* project = currentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // Choosing the current value again ends here, without a write or a sync.
    if (!settings || settings->buildEnvironment() == std::optional<std::int64_t>(tag)) return;
    // The sync is handed the settings rather than the tag, so the new value has to be stored
    // first.
    settings->setBuildEnvironment(std::optional<std::int64_t>(tag));
    BuildEnvironment::syncBuildEnvironmentWithNodeEnv(
        *settings, ProjectSettingsEnvironmentSyncPriority::buildEnvironmentValue);
}

}  // namespace pelorin
