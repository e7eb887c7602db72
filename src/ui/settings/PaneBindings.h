#pragma once
// The bindings a settings pane holds on its controls, one per control:
// binding a control again replaces its binding, and a pane drops them when
// it resigns so that it edits nothing the inspector no longer shows.
#include <QPointer>
#include <map>
#include <string>

class QWidget;

namespace pelorin {

class Binding;
class SettingsBindingTarget;

class PaneBindings {
public:
    PaneBindings() = default;
    PaneBindings(const PaneBindings&) = delete;
    PaneBindings& operator=(const PaneBindings&) = delete;
    ~PaneBindings();

    // Binds `control` to `key` of `target`; null when the control cannot be
    // bound (its kind, an unknown transformer).
    Binding* bind(QWidget* control, const SettingsBindingTarget& target, const std::string& key,
                  const std::string& transformerName = {});
    void unbind(QWidget* control);
    void unbindAll();
    bool isBound(QWidget* control) const;

private:
    std::map<QWidget*, QPointer<Binding>> bindings_;
};

}  // namespace pelorin
