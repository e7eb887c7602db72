#include "ui/settings/languages/panes/LanguageOptionsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "model/ConfigFileRepresentation.h"
#include "platform/UserDefaults.h"
#include "ui/kit/Binding.h"
#include "ui/kit/LPLinkButton.h"
#include "ui/kit/ModelBindingSource.h"
#include "ui/kit/UserDefaultsBindingSource.h"
#include "ui/settings/languages/panes/DefaultsDictionaryEntrySource.h"

namespace pelorin {

std::unique_ptr<BindingSource> languageOptionSource(const LanguagePaneSpec& spec, const LanguageOption& option,
                                                    const LanguagePaneTarget& target) {
    const bool projectWide = option.target == OptionTarget::projectSettings;
    if (target.mode != 0) {
        if (!target.defaults) return nullptr;
        if (projectWide) return std::make_unique<UserDefaultsBindingSource>(*target.defaults, option.key);
        return std::make_unique<DefaultsDictionaryEntrySource>(*target.defaults, spec.defaultsKey, option.key);
    }
    if (!target.mainContext || target.project == 0) return nullptr;
    std::string keyPath = projectWide ? std::string("settings.") + option.key
                                      : std::string("settings.") + spec.defaultsKey + "." + option.key;
    return std::make_unique<ModelBindingSource>(*target.mainContext, target.project, std::move(keyPath));
}

LanguageOptionsPane::LanguageOptionsPane(const LanguagePaneSpec& spec, QWidget* parent)
    : QWidget(parent), spec_(spec) {
    setObjectName(QString("PSLanguage") + spec.code);
    build();
}

LanguageOptionsPane::~LanguageOptionsPane() { unbind(); }

namespace {

QString documentationAddress(const char* address) {
    QString a = QString::fromUtf8(address);
    return a.startsWith('/') ? QString::fromUtf8(kProductWebAddress) + a : a;
}

}  // namespace

void LanguageOptionsPane::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (std::size_t i = 0; i < spec_.sectionTitles.size(); ++i) {
        auto* section = new QFrame(this);
        section->setObjectName(i == 0 ? QString(spec_.code).toLower() + "View"
                                      : QString(spec_.code).toLower() + "View" + QString::number(i + 1));
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(16, 12, 16, 12);
        auto* header = new QHBoxLayout;
        auto* title = new QLabel(QString::fromUtf8(spec_.sectionTitles[i]), section);
        title->setObjectName("sectionTitle");
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.15);
        title->setFont(bold);
        header->addWidget(title);
        header->addStretch(1);
        if (i == 0) {
            LPLinkButton* link = LPLinkButton::linkButton("Documentation", Qt::AlignRight,
                                                          documentationAddress(spec_.documentationURL), section);
            link->setObjectName("documentationLinkButton");
            header->addWidget(link);
        }
        sectionColumn->addLayout(header);
        auto* line = new QFrame(section);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        sectionColumn->addWidget(line);
        auto* body = new QWidget(section);
        body->setObjectName("sectionBody");
        auto* form = new QFormLayout(body);
        form->setContentsMargins(0, 4, 0, 0);
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        sectionColumn->addWidget(body);
        column->addWidget(section);
        sections_.push_back(section);
        bodies_.push_back(body);
    }
    column->addStretch(1);

    for (const LanguageOption& option : spec_.options) {
        QWidget* body = sectionBody(option.section);
        if (!body) continue;
        auto* form = static_cast<QFormLayout*>(body->layout());
        QWidget* control = nullptr;
        const QString label = QString::fromUtf8(option.label);
        switch (option.control) {
            case OptionControl::popUp: {
                auto* popUp = new QComboBox(body);
                for (const PopUpItem& item : option.items)
                    popUp->addItem(QString::fromUtf8(item.title), QVariant::fromValue<qlonglong>(item.tag));
                popUp->setCurrentIndex(-1);
                form->addRow(label, popUp);
                control = popUp;
                break;
            }
            case OptionControl::check: {
                auto* check = new QCheckBox(label, body);
                form->addRow(QString(), check);
                control = check;
                break;
            }
            case OptionControl::text: {
                auto* field = new QLineEdit(body);
                field->setMinimumWidth(220);
                form->addRow(label, field);
                control = field;
                break;
            }
            case OptionControl::slider: {
                auto* slider = new QSlider(Qt::Horizontal, body);
                slider->setRange(option.sliderMinimum, option.sliderMaximum);
                slider->setMinimumWidth(220);
                form->addRow(label, slider);
                control = slider;
                break;
            }
        }
        control->setObjectName(QString::fromUtf8(option.outlet));
        controls_.emplace_back(&option, control);
    }
}

QWidget* LanguageOptionsPane::sectionBody(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < bodies_.size() ? bodies_[index] : nullptr;
}

QWidget* LanguageOptionsPane::control(const std::string& outlet) const {
    for (const auto& [option, control] : controls_)
        if (outlet == option->outlet) return control;
    return nullptr;
}

bool LanguageOptionsPane::bind(const LanguagePaneTarget& target) {
    unbind();
    if (target.mode == 0 && (!target.mainContext || target.project == 0)) return false;
    if (target.mode != 0 && !target.defaults) return false;
    bindWith([&](const LanguageOption& option) { return languageOptionSource(spec_, option, target); });
    return true;
}

void LanguageOptionsPane::bindWith(const SourceMaker& makeSource) {
    unbind();
    for (const auto& [option, control] : controls_) {
        std::unique_ptr<BindingSource> source = makeSource(*option);
        if (!source) continue;
        Binding* binding = Binding::bind(control, std::move(source), option->transformer);
        if (!binding) continue;
        bindings_.push_back(binding);
        // Connected after the binding's own, so the edit is stored first.
        const LanguageOption* row = option;
        QWidget* c = control;
        if (auto* popUp = qobject_cast<QComboBox*>(control))
            actions_.push_back(connect(popUp, &QComboBox::activated, this, [this, row, c] { userChanged(*row, c); }));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            actions_.push_back(connect(button, &QAbstractButton::clicked, this, [this, row, c] { userChanged(*row, c); }));
        else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
            actions_.push_back(connect(slider, &QAbstractSlider::sliderReleased, this,
                                       [this, row, c] { userChanged(*row, c); }));
            // Keys, the wheel and page clicks: the action comes before the
            // value moves, so the handler runs once it has.
            actions_.push_back(connect(
                slider, &QAbstractSlider::actionTriggered, this,
                [this, row, c](int action) {
                    if (action != QAbstractSlider::SliderMove) userChanged(*row, c);
                },
                Qt::QueuedConnection));
        }
        else if (auto* field = qobject_cast<QLineEdit*>(control))
            actions_.push_back(connect(field, &QLineEdit::editingFinished, this, [this, row, c] { userChanged(*row, c); }));
    }
}

void LanguageOptionsPane::unbind() {
    for (const QMetaObject::Connection& c : actions_) disconnect(c);
    actions_.clear();
    for (Binding* b : bindings_) delete b;
    bindings_.clear();
}

void LanguageOptionsPane::userChanged(const LanguageOption& option, QWidget* control) {
    if (option.target != OptionTarget::languageDefaults) return;
    if (settingHandler_) settingHandler_(option, control);
}

}  // namespace pelorin
