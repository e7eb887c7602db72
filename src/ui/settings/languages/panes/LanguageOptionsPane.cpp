/*
 * Builds a settings page from a table of option rows and ties its controls to the store of the
 * mode being shown. The constructor makes the sections, forms and controls once; each call of
 * sectionViews() then binds those same controls to a project's settings or to the user defaults,
 * and returns the sections for display. A user's edit goes first through the binding into the
 * store and then, by a queued call, to rowEdited(), which passes language defaults on to
 * languageSettingAction(). The table is held by reference and its rows by pointer, so it has to
 * outlive the pane unchanged.
 */
#include "ui/settings/languages/panes/LanguageOptionsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"
#include "ui/settings/languages/panes/ProjectKeyPathTarget.h"

namespace pelorin {

namespace {

// The first section has no number and the second is 2: code "PNG" gives "pngView", "pngView2",
// "pngView3".
QString sectionName(const LanguagePaneSpec& spec, std::size_t index) {
    QString code = QString::fromUtf8(spec.code).toLower();
    return index == 0 ? code + "View" : code + "View" + QString::number(index + 1);
}

}  // namespace

LanguageOptionsPane::LanguageOptionsPane(LanguagesSettingsPage& root, SettingsAppController& app,
                                         const LanguagePaneSpec& spec)
    : PSLanguage(root, app), spec_(spec) {
    std::vector<QFormLayout*> forms;
    for (std::size_t i = 0; i < spec_.sectionTitles.size(); ++i) {
        const QByteArray name = sectionName(spec_, i).toUtf8();
        PSSectionView* section = makeSection(name.constData());
        section->setTitle(QString::fromUtf8(spec_.sectionTitles[i]));
        if (i == 0) {
            const QString address = QString::fromUtf8(spec_.documentationURL);
            // An address under /help/ becomes a help topic: mid(6) drops the prefix and chopped(1)
            // the last character, taken to be a slash, so "/help/png/" gives "png". Without that
            // slash the topic would lose its last letter.
            if (address.startsWith("/help/"))
                section->setDocumentationTopic(address.mid(6).chopped(1));
            else
                section->setAccessoryLinkButton(
                    LinkButton::linkButton("Documentation", Qt::AlignRight, address));
        }
        auto* form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        form->setHorizontalSpacing(10);
        form->setVerticalSpacing(8);
        // form() finds this layout again as item 0 of the content layout, so nothing may go in
        // ahead of it.
        section->contentLayout()->addLayout(form);
        sections_.push_back(section);
        forms.push_back(form);
    }

    for (const LanguageOption& option : spec_.options) {
        // A row whose section has no title gets no control, and control() then answers null for
        // its outlet.
        if (option.section < 0 || static_cast<std::size_t>(option.section) >= forms.size()) continue;
        const LanguageOption* row = &option;
        QWidget* control = makeOptionControl(option, sections_[option.section], forms[option.section],
                                             [this, row] { rowEdited(*row); });
        controls_.emplace_back(&option, control);
    }
}

// The signals used here are sent for user actions and not by setters such as setChecked() or
// setValue(), so loading a stored value is not taken for an edit. With an empty `edited` nothing
// is connected to them.
QWidget* LanguageOptionsPane::makeOptionControl(const LanguageOption& option, QWidget* parent, QFormLayout* form,
                                                const std::function<void()>& edited) {
    const QString label = QString::fromUtf8(option.label);
    QWidget* control = nullptr;
    QLayout* fieldLine = nullptr;
    // Queued: the binding stores the edit first.
    switch (option.control) {
        case OptionControl::popUp: {
            auto* popUp = new QComboBox(parent);
            for (const PopUpItem& item : option.items)
                popUp->addItem(QString::fromUtf8(item.title), QVariant::fromValue<qlonglong>(item.tag));
            // A combo box selects its first item as soon as one is added. Clearing that keeps the
            // pop-up blank until a binding supplies a value, instead of showing a choice that
            // nobody stored.
            popUp->setCurrentIndex(-1);
            if (edited) QObject::connect(popUp, &QComboBox::activated, popUp, edited, Qt::QueuedConnection);
            form->addRow(label, popUp);
            control = popUp;
            break;
        }
        case OptionControl::check: {
            auto* check = new QCheckBox(label, parent);
            if (edited) QObject::connect(check, &QCheckBox::clicked, check, edited, Qt::QueuedConnection);
            form->addRow(QString(), check);
            control = check;
            break;
        }
        case OptionControl::text: {
            auto* field = new QLineEdit(parent);
            field->setMinimumWidth(240);
            if (edited) QObject::connect(field, &QLineEdit::editingFinished, field, edited, Qt::QueuedConnection);
            form->addRow(label, field);
            control = field;
            break;
        }
        case OptionControl::slider: {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            slider->setRange(option.sliderMinimum, option.sliderMaximum);
            slider->setMinimumWidth(240);
            // The value beside the slider.
            auto* value = new QLabel(parent);
            value->setObjectName(*option.valueLabelOutlet ? QString::fromUtf8(option.valueLabelOutlet)
                                                          : QString::fromUtf8(option.outlet) + "ValueLabel");
            value->setMinimumWidth(90);
            const SliderText style = option.sliderText;
            // valueChanged is silent when the slider is given the value it already has, so the
            // first text is set here.
            value->setText(QString::fromStdString(sliderValueText(style, slider->value())));
            QObject::connect(slider, &QSlider::valueChanged, value, [value, style](int v) {
                value->setText(QString::fromStdString(sliderValueText(style, v)));
            });
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(slider);
            line->addWidget(value);
            if (edited) {
                QObject::connect(slider, &QSlider::sliderReleased, slider, edited, Qt::QueuedConnection);
                // Keys, the wheel and page clicks (a drag ends in a release).
                QObject::connect(
                    slider, &QSlider::actionTriggered, slider,
                    [edited](int action) {
                        // actionTriggered is sent before the slider takes its new value, so a
                        // direct call would run ahead of the store. SliderMove is passed over to
                        // make a drag count as one edit, at its release.
                        if (action != QAbstractSlider::SliderMove) edited();
                    },
                    Qt::QueuedConnection);
            }
            form->addRow(label, line);
            fieldLine = line;
            control = slider;
            break;
        }
    }
    control->setObjectName(QString::fromUtf8(option.outlet));
    // A slider's field is the line layout that holds it and its value label, so the row label is
    // looked up by that layout. A check box has none: its row text is empty, and QFormLayout makes
    // no label for that.
    QWidget* labelWidget = fieldLine ? form->labelForField(fieldLine) : form->labelForField(control);
    if (labelWidget) labelWidget->setObjectName(QString::fromUtf8(option.outlet) + "Label");
    return control;
}

QFormLayout* LanguageOptionsPane::form(int index) const {
    PSSectionView* s = section(index);
    return s ? qobject_cast<QFormLayout*>(s->contentLayout()->itemAt(0)->layout()) : nullptr;
}

LanguageOptionsPane::~LanguageOptionsPane() = default;

QWidget* LanguageOptionsPane::control(const std::string& outlet) const {
    for (const auto& [option, control] : controls_)
        if (outlet == option->outlet) return control;
    return nullptr;
}

PSSectionView* LanguageOptionsPane::section(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < sections_.size() ? sections_[index] : nullptr;
}

std::shared_ptr<SettingsBindingTarget> LanguageOptionsPane::bindingInfo(PSMode mode) const {
    if (mode != PSMode::projectSettings) return PSLanguage::bindingInfo(mode);
    // The base's answer says whether the project has these defaults.
    if (!PSLanguage::bindingInfo(mode)) return nullptr;
    // The row's key completes the prefix: "settings.languageDefaultsPNG." and "optimizerType" make
    // "settings.languageDefaultsPNG.optimizerType".
    return std::make_shared<ProjectKeyPathTarget>(*appController().modelController().contexts().mainContext(),
                                                  appController().selectedProjectOrFramework()->objectID(),
                                                  std::string("settings.") + spec_.defaultsKey + ".");
}

// Project-wide rows sit one level above the language defaults: "settings." plus the key, as in
// "settings.tsConfigFileHandlingType", or the bare key in the user defaults.
std::shared_ptr<SettingsBindingTarget> LanguageOptionsPane::projectTarget(PSMode mode) const {
    if (mode != PSMode::projectSettings) return SettingsBindingTarget::userDefaults(appController().defaults());
    LPProject* project = appController().selectedProjectOrFramework();
    ObjectContext* main = appController().modelController().contexts().mainContext();
    if (!project || !project->settings() || !main) return nullptr;
    return std::make_shared<ProjectKeyPathTarget>(*main, project->objectID(), "settings.");
}

std::vector<PSSectionView*> LanguageOptionsPane::sectionViews(PSMode mode) {
    std::shared_ptr<SettingsBindingTarget> target = bindingInfo(mode);
    if (!target) return {};
    std::shared_ptr<SettingsBindingTarget> project = projectTarget(mode);
    // Rows are bound whether or not their section will be shown, and before shownSections() is
    // asked, so an override can decide by what is bound. A project-wide row without a project
    // target is passed over.
    for (const auto& [option, control] : controls_) {
        const bool projectWide = option->target == OptionTarget::projectSettings;
        const SettingsBindingTarget* to = projectWide ? project.get() : target.get();
        if (to) bindings().bind(control, *to, option->key, option->transformer);
    }
    // A copy of the list, so adding the Output section leaves sections_ as it was.
    std::vector<PSSectionView*> shown = shownSections(mode);
    shown.push_back(rootLanguagesController().configuredStandardOutputSectionView());
    return shown;
}

std::vector<PSSectionView*> LanguageOptionsPane::shownSections(PSMode) { return sections_; }

void LanguageOptionsPane::rowEdited(const LanguageOption& option) {
    if (option.target == OptionTarget::languageDefaults) languageSettingAction(option.key);
}

}  // namespace pelorin
