#pragma once
// The bindings a settings pane holds on its controls, one per control:
// binding a control again replaces its binding, and a pane drops them when
// it resigns so that it edits nothing the inspector no longer shows.
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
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
    // The same for a text field whose text is checked before it is stored:
    // `refusal` gives why a text cannot be taken (then nothing is stored,
    // the field shows the stored value again and `refused` hears the
    // reason) or none; `refused` hears none after a text was taken. With
    // `storesNumber` the text is stored as a number (empty text as 0).
    // `normalized`, when given, makes the text what is checked and stored.
    Binding* bindChecked(QWidget* control, const SettingsBindingTarget& target, const std::string& key,
                         std::function<std::optional<std::string>(const std::string&)> refusal,
                         std::function<void(const std::optional<std::string>&)> refused, bool storesNumber = false,
                         std::function<std::string(const std::string&)> normalized = nullptr);
    void unbind(QWidget* control);
    void unbindAll();

private:
    std::map<QWidget*, QPointer<Binding>> bindings_;
};

}  // namespace pelorin
