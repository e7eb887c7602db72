/*
 * Builds two sections of controls once, in the constructor, and ties them to the current settings
 * target whenever sectionViews() finds one. Values then travel through bindings_, except for the
 * external-server switch, which is read and written by hand and also enables the two controls that
 * depend on it. Committed changes end in a notice to the preview server, sent only in project
 * mode. Resigning drops the bindings but keeps the widgets, so the next sectionViews() can bind
 * them again.
 */
#include "ui/settings/PreviewSettingsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "ui/kit/Stepper.h"
#include "ui/settings/FolderRefusalLabel.h"
#include "ui/settings/PSSectionDivider.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/ProjectFolderNames.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

PreviewSettingsPage::PreviewSettingsPage(SettingsAppController& appController) : SettingsPage(appController) {
    refreshing_ = makeSection("browserRefreshingSectionView");
    refreshing_->setTitle(QString("Browser Refresh Options"));
    refreshing_->setDocumentationTopic("browser-refreshing");
    QVBoxLayout* content = refreshing_->contentLayout();
    allowInjection_ = new QCheckBox("Inject changed stylesheets without reloading the page", refreshing_);
    allowInjection_->setObjectName("allowInjectionReloadsCheckbox");
    animateInjection_ = new QCheckBox("Animate stylesheet injections", refreshing_);
    animateInjection_->setObjectName("animateCSSInjectionsCheckbox");
    content->addWidget(allowInjection_);
    content->addWidget(animateInjection_);
    content->addWidget(new PSSectionDivider(refreshing_));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* delayRow = new QHBoxLayout;
    delay_ = new QLineEdit(refreshing_);
    delay_->setObjectName("browserRefreshDelayTextField");
    delay_->setMaximumWidth(80);
    delayRow->addWidget(delay_);
    // The stepper beside the field, bound to the same setting: a tenth of
    // a second a step.
    stepper_ = new Stepper(refreshing_);
    stepper_->setObjectName("browserRefreshDelayStepper");
    // The same bounds as the check on the delay field in sectionViews(). Both controls edit one
    // key, so a change to the range has to be made in both places.
    stepper_->setRange(0, 60);
    stepper_->setDecimals(2);
    stepper_->setSingleStep(0.1);
    QObject::connect(stepper_, &Stepper::stepped, stepper_, [this] { browserSettingsAction(); });
    delayRow->addWidget(stepper_);
    delayRow->addWidget(new QLabel("seconds after a build", refreshing_));
    delayRow->addStretch(1);
    form->addRow("Refresh Delay:", delayRow);
    pathAddition_ = new QLineEdit(refreshing_);
    pathAddition_->setObjectName("previewPathAdditionTextField");
    pathAddition_->setPlaceholderText("e.g. blog/index.html");
    form->addRow("Preview Path:", pathAddition_);
    websiteRoot_ = new QLineEdit(refreshing_);
    websiteRoot_->setObjectName("websiteRelativeRootTextField");
    websiteRoot_->setPlaceholderText("the project's folder");
    form->addRow("Web Root:", websiteRoot_);
    content->addLayout(form);
    // One label for the page; the web root's check is what fills it, and sectionViews() hides it
    // again.
    refusal_ = FolderRefusalLabel::make(refreshing_);
    content->addWidget(refusal_);

    external_ = makeSection("externalServerSectionView");
    external_->setTitle(QString("External Server Options"));
    external_->setSubtitle(QString(
        "If this project needs server-side processing, set an external server like MAMP to host it and tell Pelorin "
        "where that server is running."));
    alwaysUseExternal_ = new QCheckBox("Preview through my own server", external_);
    alwaysUseExternal_->setObjectName("alwaysUseExternalServerSwitch");
    external_->contentLayout()->addWidget(alwaysUseExternal_);
    auto* externalForm = new QFormLayout;
    externalForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    externalAddress_ = new QLineEdit(external_);
    externalAddress_->setObjectName("externalServerAddressTextField");
    externalAddress_->setPlaceholderText("http://localhost:8888");
    externalForm->addRow("Server Address:", externalAddress_);
    external_->contentLayout()->addLayout(externalForm);
    overrideCSS_ = new QCheckBox("Serve the project's stylesheets in place of the server's", external_);
    overrideCSS_->setObjectName("overrideExternalServerCSSCheckbox");
    external_->contentLayout()->addWidget(overrideCSS_);

    // The clicked signal comes from the user's action and not from setChecked(), so showing the
    // stored flag in sectionViews() does not write it back.
    QObject::connect(alwaysUseExternal_, &QCheckBox::clicked, alwaysUseExternal_,
                     [this] { externalServerSwitchAction(); });
    for (QLineEdit* field : {delay_, pathAddition_, websiteRoot_, externalAddress_}) {
        QObject::connect(field, &QLineEdit::returnPressed, field, [this] { endEditing(); });
        // After the binding has stored the text.
        QObject::connect(field, &QLineEdit::editingFinished, field, [this] {
            MainLoop::post([this] { browserSettingsAction(); });
        });
    }
    // The external-server switch is left out here because its own action stores the flag and sends
    // the notice itself.
    for (QCheckBox* box : {allowInjection_, animateInjection_, overrideCSS_})
        QObject::connect(box, &QCheckBox::clicked, box, [this] { browserSettingsAction(); });
    // The switch cannot be turned while the model is busy.
    busyObservation_ = appController.modelController().queue().busy().subscribe(
        [this](const bool&, const bool& busy) { alwaysUseExternal_->setEnabled(!busy); });
    // Sets the state the page starts with, since the queue may already be busy when the page is
    // built; the subscription above follows later changes.
    alwaysUseExternal_->setEnabled(!appController.modelController().queue().isBusy());
}

// The web root's callback captures this page and uses refusal_, so its binding is dropped while
// the members still exist.
PreviewSettingsPage::~PreviewSettingsPage() { bindings_.unbindAll(); }

// Touches only the enabled state: the stored address and stylesheet option are kept while their
// controls are greyed out.
void PreviewSettingsPage::enableExternalServerControls(bool on) {
    externalAddress_->setEnabled(on);
    overrideCSS_->setEnabled(on);
}

// Binds the controls afresh to the current target and returns both sections. Binding again
// replaces what was there, so repeated calls do not pile up bindings. A refusal message from an
// earlier showing is hidden first, and without a target the sections are returned with no new
// bindings made.
std::vector<PSSectionView*> PreviewSettingsPage::sectionViews() {
    refusal_->hide();
    const std::shared_ptr<SettingsBindingTarget> target = bindingTarget();
    if (!target) return {refreshing_, external_};
    // No normalising function is passed, so the text is checked and stored as typed. "../out" is
    // refused: the stored root stays as it was and the reason goes to the label.
    bindings_.bindChecked(
        websiteRoot_, *target, "websiteRelativeRoot",
        [](const std::string& text) { return ProjectFolderNames::refusal(text, "web root"); },
        [this](const std::optional<std::string>& reason) { FolderRefusalLabel::show(refusal_, reason); });
    bindings_.bind(allowInjection_, *target, "allowInjectionReloads");
    bindings_.bind(animateInjection_, *target, "animateCSSInjections");
    bindings_.bindChecked(
        delay_, *target, "browserRefreshDelay",
        // Checked here rather than by a validator on the field: a validator
        // keeps a text it does not take (empty, out of range) in the field
        // without storing it, and the field then shows a delay that is not
        // the one in force. A refused text shows the stored delay again.
        [](const std::string& text) -> std::optional<std::string> {
            const QString trimmed = QString::fromStdString(text).trimmed();
            // Empty text is accepted because the checked source stores it as 0, which means no
            // delay.
            if (trimmed.isEmpty()) return std::nullopt;
            bool ok = false;
            const double seconds = trimmed.toDouble(&ok);
            if (ok && seconds >= 0 && seconds <= 60) return std::nullopt;
            return "The refresh delay is a number of seconds from 0 to 60.";
        },
        nullptr, true);
    // The second binding on this key. It carries no check of its own; the range set in the
    // constructor is what bounds the stepper.
    bindings_.bind(stepper_, *target, "browserRefreshDelay");
    bindings_.bind(externalAddress_, *target, "externalServerAddress");
    bindings_.bind(pathAddition_, *target, "previewPathAddition");
    bindings_.bind(overrideCSS_, *target, "overrideExternalServerCSS");
    // The switch has no binding, so its state is read here once per call. A missing value counts
    // as off, and the dependent controls follow the same flag.
    const bool flag = target->value("alwaysUseExternalServer").toBool().value_or(false);
    alwaysUseExternal_->setChecked(flag);
    enableExternalServerControls(flag);
    return {refreshing_, external_};
}

// Lists the same eight controls that sectionViews() binds. A control bound there must be added
// here too, or it would go on editing the old target after the page has resigned.
void PreviewSettingsPage::didResignActiveStatus() {
    for (QWidget* control : std::initializer_list<QWidget*>{websiteRoot_, allowInjection_, animateInjection_, stepper_, delay_,
                                                            externalAddress_, pathAddition_, overrideCSS_})
        bindings_.unbind(control);
}

// Stores the flag where the mode says: outside project mode in the user defaults, without a
// notice; in project mode in the selected project's settings, and only then is the server told.
void PreviewSettingsPage::externalServerSwitchAction() {
    const bool on = alwaysUseExternal_->isChecked();
    enableExternalServerControls(on);
    if (activeSettingsMode() != PSMode::projectSettings) {
        appController().defaults().set("alwaysUseExternalServer", Value(on));
        return;
    }
    LPProjectSettings* settings = appController().selectedProjectSettings();
    // With no project selected, or a deleted one, nothing is stored and no notice goes out.
    if (!settings) return;
    settings->setAlwaysUseExternalServer(on);
    appController().postServerSettingsChanged();
}

// Only sends the notice; storing is the bindings' work. In the other modes no project's settings
// were edited, so there is nothing to announce.
void PreviewSettingsPage::browserSettingsAction() {
    if (activeSettingsMode() == PSMode::projectSettings) appController().postServerSettingsChanged();
}

}  // namespace pelorin
