#pragma once
// What a settings pane binds its controls to, by mode: a model object (the
// project's settings or one of its language defaults) under the bare key,
// the user defaults under "values." plus the key, or one dictionary of the
// user defaults ("languageDefaultsSASS", "purgeCSS") under "selection." plus
// the key. Panes name keys only; the target knows where they live.
#include <memory>
#include <string>

#include "platform/Value.h"

namespace pelorin {

class BindingSource;
class ManagedObject;
class ObjectContext;
class UserDefaults;

class SettingsBindingTarget {
public:
    enum class Kind { modelObject, userDefaults, userDefaultsDictionary };

    static std::shared_ptr<SettingsBindingTarget> modelObject(ObjectContext& mainContext, const ManagedObject& object);
    static std::shared_ptr<SettingsBindingTarget> userDefaults(UserDefaults& defaults);
    static std::shared_ptr<SettingsBindingTarget> userDefaultsDictionary(UserDefaults& defaults,
                                                                         std::string dictionaryKey);

    virtual ~SettingsBindingTarget() = default;
    virtual Kind kind() const = 0;
    // The text put before every key in a binding's description: "" for a
    // model object, "values." or "selection.".
    virtual std::string keyPathInsert() const = 0;
    // A binding source for `key` (the bare settings key).
    virtual std::unique_ptr<BindingSource> source(const std::string& key) const = 0;

    // The model object bound to, when the target is one (now, looked up
    // again: none once deleted); none for the user defaults.
    virtual ManagedObject* object() const { return nullptr; }

    Value value(const std::string& key) const;
    bool setValue(const std::string& key, const Value& value) const;
};

}  // namespace pelorin
