/*
 * Keeps at most one binding per control, in a map from the control to a guarded pointer. Both ways
 * of binding delete the control's earlier binding, ask Binding::bind for a new one and record it
 * only if one came back. The checked way puts a wrapper source in front of the target's source:
 * text is normalised, checked and converted on its way in, while reads and change notices pass
 * straight through.
 */
#include "ui/settings/PaneBindings.h"

#include <QString>
#include <QWidget>

#include "ui/kit/Binding.h"
#include "ui/kit/BindingSource.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

PaneBindings::~PaneBindings() { unbindAll(); }

Binding* PaneBindings::bind(QWidget* control, const SettingsBindingTarget& target, const std::string& key,
                            const std::string& transformerName) {
    if (!control) return nullptr;
    // The old binding goes first, so two bindings never act on one control. If the new one cannot
    // be made, the control is left with none.
    unbind(control);
    Binding* binding = Binding::bind(control, target.source(key), transformerName);
    if (binding) bindings_[control] = binding;
    return binding;
}

namespace {

class CheckedSource : public BindingSource {
public:
    CheckedSource(std::unique_ptr<BindingSource> inner,
                  std::function<std::optional<std::string>(const std::string&)> refusal,
                  std::function<void(const std::optional<std::string>&)> refused, bool storesNumber,
                  std::function<std::string(const std::string&)> normalized)
        : inner_(std::move(inner)),
          refusal_(std::move(refusal)),
          refused_(std::move(refused)),
          number_(storesNumber),
          normalized_(std::move(normalized)) {}
    Value value() const override { return inner_->value(); }
    // The order matters: the check sees the normalised text, and nothing reaches the inner source
    // once a reason is given. With number_ set, " 2.5 " is stored as 2.5 and "" as 0, while "abc"
    // returns false even without a refusal function.
    bool setValue(const Value& given) override {
        const Value value = normalized_ ? Value(normalized_(given.toString().value_or(""))) : given;
        const std::optional<std::string> reason = refusal_ ? refusal_(value.toString().value_or("")) : std::nullopt;
        // Called for an accepted text too, with no reason, so the listener can take back an
        // earlier message.
        if (refused_) refused_(reason);
        if (reason) return false;
        if (!number_) return inner_->setValue(value);
        const QString text = QString::fromStdString(value.toString().value_or("")).trimmed();
        bool ok = text.isEmpty();
        const double number = text.isEmpty() ? 0 : text.toDouble(&ok);
        return ok && inner_->setValue(Value(number));
    }
    Subscription observe(std::function<void()> changed) override { return inner_->observe(std::move(changed)); }

private:
    std::unique_ptr<BindingSource> inner_;
    std::function<std::optional<std::string>(const std::string&)> refusal_;
    std::function<void(const std::optional<std::string>&)> refused_;
    bool number_;
    std::function<std::string(const std::string&)> normalized_;
};

}  // namespace

Binding* PaneBindings::bindChecked(QWidget* control, const SettingsBindingTarget& target, const std::string& key,
                                   std::function<std::optional<std::string>(const std::string&)> refusal,
                                   std::function<void(const std::optional<std::string>&)> refused,
                                   bool storesNumber, std::function<std::string(const std::string&)> normalized) {
    if (!control) return nullptr;
    unbind(control);
    Binding* binding = Binding::bind(
        control, std::make_unique<CheckedSource>(target.source(key), std::move(refusal), std::move(refused), storesNumber,
                                                       std::move(normalized)));
    if (binding) bindings_[control] = binding;
    return binding;
}

void PaneBindings::unbind(QWidget* control) {
    const auto found = bindings_.find(control);
    if (found == bindings_.end()) return;
    // The guarded pointer is null if the binding was already destroyed elsewhere, and deleting
    // null does nothing.
    delete found->second.data();
    bindings_.erase(found);
}

void PaneBindings::unbindAll() {
    // The map is emptied before the first deletion, so an unbind() reached while a binding is
    // being destroyed finds no entry and cannot delete it twice.
    auto bindings = std::move(bindings_);
    bindings_.clear();
    for (auto& [control, binding] : bindings) delete binding.data();
}

}  // namespace pelorin
