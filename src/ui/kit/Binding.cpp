/*
 * Keeps a control and a value source in step in both directions. bind picks a kind from the
 * control's class; the constructor then connects the control's signal to store and the source's
 * notice to sourceChanged, and finishes with a refresh so that the control starts at the value.
 * While refresh moves the control, the updating flag keeps its signals from being stored as edits.
 * A text field's typing goes through commitEditing instead, and a set of live bindings lets the
 * static functions reach the bound fields.
 */
#include "ui/kit/Binding.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "platform/MainLoop.h"
#include "platform/Subscription.h"
#include "ui/kit/BindingSource.h"
#include "ui/kit/ValueTransformer.h"

namespace pelorin {

namespace {

// Filled by the constructor and emptied by the destructor, without a lock, so bindings must be
// made, deleted and searched on the main thread.
std::set<Binding*>& liveBindings() {
    static std::set<Binding*> bindings;
    return bindings;
}

// A real gets QString::number's six significant digits, so 0.1234567 reads 0.123457; a value of no
// listed type, such as null, gives an empty text.
QString textOf(const Value& value) {
    if (const auto* s = value.stringPtr()) return QString::fromStdString(*s);
    if (const auto* i = value.integerPtr()) return QString::number(*i);
    if (const auto* d = value.realPtr()) return QString::number(*d);
    return {};
}

// Clamped while still a double, because converting one that does not fit an int is undefined: with
// a range of 0 to 10, 2.7 gives 2 and 1e9 gives 10. NaN would pass through the clamp, so it goes
// to the minimum together with values that are no number.
int sliderPosition(const Value& value, const QAbstractSlider& slider) {
    const auto number = value.toReal();
    if (!number || std::isnan(*number)) return slider.minimum();
    const double clamped = std::clamp(std::trunc(*number), static_cast<double>(slider.minimum()),
                                      static_cast<double>(slider.maximum()));
    return static_cast<int>(clamped);
}

}  // namespace

struct Binding::State {
    QPointer<QWidget> control;
    Kind kind;
    std::unique_ptr<BindingSource> source;
    std::shared_ptr<const ValueTransformer> transformer;
    Subscription observation;
    // Set while the binding itself moves the control.
    bool updating = false;
    // A change came while the text field held an edit.
    bool refreshPending = false;
};

Binding* Binding::bind(QWidget* control, std::unique_ptr<BindingSource> source, const std::string& transformerName) {
    if (!control || !source) return nullptr;
    std::shared_ptr<const ValueTransformer> transformer;
    if (!transformerName.empty()) {
        transformer = ValueTransformer::named(transformerName);
        if (!transformer) return nullptr;
    }
    Kind kind;
    // A button that is not checkable matches no later branch either and ends in the null return.
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) kind = Kind::check;
    else if (qobject_cast<QComboBox*>(control)) kind = Kind::popUp;
    else if (qobject_cast<QLineEdit*>(control)) kind = Kind::text;
    else if (qobject_cast<QAbstractSlider*>(control)) kind = Kind::slider;
    else if (qobject_cast<QDoubleSpinBox*>(control)) kind = Kind::number;
    else return nullptr;
    return new Binding(control, kind, std::move(source), std::move(transformer));
}

Binding::Binding(QWidget* control, Kind kind, std::unique_ptr<BindingSource> source,
                 std::shared_ptr<const ValueTransformer> transformer)
    : QObject(control), s_(std::make_unique<State>()) {
    s_->control = control;
    s_->kind = kind;
    s_->source = std::move(source);
    s_->transformer = std::move(transformer);
    liveBindings().insert(this);

    switch (kind) {
    case Kind::check:
        connect(static_cast<QAbstractButton*>(control), &QAbstractButton::toggled, this, [this](bool on) {
            if (!s_->updating) store(Value(on));
        });
        break;
    case Kind::popUp: {
        auto* popUp = static_cast<QComboBox*>(control);
        connect(popUp, &QComboBox::currentIndexChanged, this, [this, popUp](int index) {
            if (s_->updating || index < 0) return;
            bool ok = false;
            const qlonglong tag = popUp->itemData(index).toLongLong(&ok);
            if (ok) store(Value(static_cast<std::int64_t>(tag)));
        });
        break;
    }
    case Kind::text:
        // editingFinished can come without any typing, as when focus leaves; commitEditing checks
        // for an edit itself.
        connect(static_cast<QLineEdit*>(control), &QLineEdit::editingFinished, this, [this] { commitEditing(); });
        break;
    case Kind::slider:
        connect(static_cast<QAbstractSlider*>(control), &QAbstractSlider::valueChanged, this, [this](int position) {
            if (!s_->updating) store(Value(position));
        });
        break;
    case Kind::number:
        connect(static_cast<QDoubleSpinBox*>(control), &QDoubleSpinBox::valueChanged, this, [this](double number) {
            if (!s_->updating) store(Value(number));
        });
        break;
    }

    // User defaults tell on the writing thread: the control moves on the
    // main thread, and not at all once this binding is gone.
    s_->observation = s_->source->observe([this] {
        if (MainLoop::isMain()) sourceChanged();
        else QMetaObject::invokeMethod(this, [this] { sourceChanged(); }, Qt::QueuedConnection);
    });
    // Read after observing, so that a change made between the two is not missed.
    refresh();
}

Binding::~Binding() {
    s_->observation.cancel();
    liveBindings().erase(this);
}

void Binding::sourceChanged() {
    if (!s_->observation) return;
    // Typing sets the modified flag and setText clears it, so text put in by refresh does not
    // count as an edit.
    if (s_->kind == Kind::text && s_->control && static_cast<QLineEdit*>(s_->control.data())->isModified()) {
        s_->refreshPending = true;
        return;
    }
    refresh();
}

void Binding::refresh() {
    QWidget* control = s_->control;
    if (!control) return;
    Value value = s_->source->value();
    if (s_->transformer) value = s_->transformer->transformedValue(value);
    s_->updating = true;
    s_->refreshPending = false;
    switch (s_->kind) {
    case Kind::check:
        static_cast<QAbstractButton*>(control)->setChecked(value.toBool().value_or(false));
        break;
    case Kind::popUp: {
        auto* popUp = static_cast<QComboBox*>(control);
        int found = -1;
        if (const auto tag = value.toInteger()) {
            for (int i = 0; i < popUp->count() && found < 0; ++i) {
                bool ok = false;
                // The first item with the tag wins. Testing ok matters for tag 0, which toLongLong
                // also returns for data that is no number.
                if (popUp->itemData(i).toLongLong(&ok) == *tag && ok) found = i;
            }
        }
        popUp->setCurrentIndex(found);
        break;
    }
    case Kind::text:
        static_cast<QLineEdit*>(control)->setText(textOf(value));
        break;
    case Kind::slider: {
        auto* slider = static_cast<QAbstractSlider*>(control);
        slider->setValue(sliderPosition(value, *slider));
        break;
    }
    case Kind::number: {
        auto* spin = static_cast<QDoubleSpinBox*>(control);
        const std::optional<double> number = value.toReal();
        spin->setValue(number && !std::isnan(*number) ? *number : spin->minimum());
        break;
    }
    }
    s_->updating = false;
}

// A successful store does not move the control itself; that is left to the source's notice or, for
// text, to commitEditing.
void Binding::store(Value value) {
    if (s_->transformer) value = s_->transformer->reverseTransformedValue(value);
    // A value that cannot be stored puts the control back.
    if (!s_->source->setValue(value)) refresh();
}

bool Binding::commitEditing() {
    if (s_->kind != Kind::text || !s_->control) return false;
    auto* field = static_cast<QLineEdit*>(s_->control.data());
    if (!field->isModified()) {
        if (s_->refreshPending) refresh();
        return false;
    }
    // Cleared before storing, or a notice set off by the store would be taken for a change during
    // typing and held back.
    field->setModified(false);
    store(Value(field->text().toStdString()));
    // Shows the value as the transformer gives it: "less" is stored as typed but shown as "Less"
    // under capitalizedString.
    refresh();
    return true;
}

bool Binding::isEditingText() {
    return std::any_of(liveBindings().begin(), liveBindings().end(), [](Binding* b) {
        return b->s_->kind == Kind::text && b->s_->control &&
               static_cast<QLineEdit*>(b->s_->control.data())->isModified();
    });
}

void Binding::commitAllEditing() {
    // A copy: storing may end bindings (a pane rebuilt on a change).
    const std::set<Binding*> bindings = liveBindings();
    for (Binding* b : bindings) {
        // Membership is tested before the pointer is used, since an earlier commit may have
        // deleted this binding.
        if (liveBindings().count(b)) b->commitEditing();
    }
}

}  // namespace pelorin
