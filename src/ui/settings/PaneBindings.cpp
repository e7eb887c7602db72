#include "ui/settings/PaneBindings.h"

#include <QWidget>

#include "ui/kit/Binding.h"
#include "ui/kit/BindingSource.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

PaneBindings::~PaneBindings() { unbindAll(); }

Binding* PaneBindings::bind(QWidget* control, const SettingsBindingTarget& target, const std::string& key,
                            const std::string& transformerName) {
    if (!control) return nullptr;
    unbind(control);
    Binding* binding = Binding::bind(control, target.source(key), transformerName);
    if (binding) bindings_[control] = binding;
    return binding;
}

void PaneBindings::unbind(QWidget* control) {
    const auto found = bindings_.find(control);
    if (found == bindings_.end()) return;
    delete found->second.data();
    bindings_.erase(found);
}

void PaneBindings::unbindAll() {
    auto bindings = std::move(bindings_);
    bindings_.clear();
    for (auto& [control, binding] : bindings) delete binding.data();
}

bool PaneBindings::isBound(QWidget* control) const {
    const auto found = bindings_.find(control);
    return found != bindings_.end() && !found->second.isNull();
}

}  // namespace pelorin
