/*
 * Offers three homes for settings behind one interface: a model object, the user defaults, and one
 * dictionary inside the user defaults. Each target makes a new source per key, which a binding
 * keeps or value() and setValue() use once. Targets hold the context or the defaults by reference,
 * so these must outlive them.
 */
#include "ui/settings/SettingsBindingTarget.h"

#include <utility>

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "platform/UserDefaults.h"
#include "ui/kit/BindingSource.h"
#include "ui/kit/ModelBindingSource.h"
#include "ui/kit/UserDefaultsBindingSource.h"

namespace pelorin {

namespace {

// Holds the object's id, not a pointer, so the target can outlive the object without pointing at
// freed memory; object() looks it up again on each call.
class ModelObjectTarget : public SettingsBindingTarget {
public:
    ModelObjectTarget(ObjectContext& context, ObjectID id) : context_(context), id_(id) {}
    Kind kind() const override { return Kind::modelObject; }
    std::string keyPathInsert() const override { return {}; }
    std::unique_ptr<BindingSource> source(const std::string& key) const override {
        return std::make_unique<ModelBindingSource>(context_, id_, key);
    }
    ManagedObject* object() const override { return EntityValues::entityAtPath(id_, "", &context_); }

private:
    ObjectContext& context_;
    ObjectID id_;
};

class UserDefaultsTarget : public SettingsBindingTarget {
public:
    explicit UserDefaultsTarget(UserDefaults& defaults) : defaults_(defaults) {}
    Kind kind() const override { return Kind::userDefaults; }
    std::string keyPathInsert() const override { return "values."; }
    std::unique_ptr<BindingSource> source(const std::string& key) const override {
        return std::make_unique<UserDefaultsBindingSource>(defaults_, key);
    }

private:
    UserDefaults& defaults_;
};

// One member of a dictionary kept in the user defaults: a change writes the
// whole dictionary back (merged from the registered one on first write).
class DictionaryMemberSource : public BindingSource {
public:
    DictionaryMemberSource(UserDefaults& defaults, std::string dictionaryKey, std::string key)
        : defaults_(defaults), dictionaryKey_(std::move(dictionaryKey)), key_(std::move(key)) {}
    // A missing dictionary and a missing member both read as null, so a caller cannot tell them
    // apart.
    Value value() const override {
        const std::optional<Value::Dictionary> d = defaults_.dictionaryForKey(dictionaryKey_);
        if (!d) return Value();
        const auto found = d->find(key_);
        return found == d->end() ? Value() : found->second;
    }
    // Reads the whole dictionary, changes one member and writes it all back, so the other members
    // keep their values. Null removes the member instead of storing a null: with a = 1 and b = 2,
    // setting b to null leaves only a = 1. If there is no dictionary yet, it starts from an empty
    // one.
    bool setValue(const Value& value) override {
        Value::Dictionary d = defaults_.dictionaryForKey(dictionaryKey_).value_or(Value::Dictionary{});
        if (value.isNull())
            d.erase(key_);
        else
            d[key_] = value;
        return defaults_.set(dictionaryKey_, Value(std::move(d)));
    }
    // Watches the dictionary's key, as the members have no keys of their own in the defaults. A
    // change to a neighbouring member therefore calls `changed` too, even if this value stayed the
    // same.
    Subscription observe(std::function<void()> changed) override {
        return defaults_.observe(dictionaryKey_,
                                 [changed = std::move(changed)](const std::string&, const Value&) { changed(); });
    }

private:
    UserDefaults& defaults_;
    std::string dictionaryKey_;
    std::string key_;
};

class DictionaryTarget : public SettingsBindingTarget {
public:
    DictionaryTarget(UserDefaults& defaults, std::string dictionaryKey)
        : defaults_(defaults), dictionaryKey_(std::move(dictionaryKey)) {}
    Kind kind() const override { return Kind::userDefaultsDictionary; }
    std::string keyPathInsert() const override { return "selection."; }
    // Sources made for different keys share no copy of the dictionary; each reads it anew, so one
    // does not write back stale values of another.
    std::unique_ptr<BindingSource> source(const std::string& key) const override {
        return std::make_unique<DictionaryMemberSource>(defaults_, dictionaryKey_, key);
    }

private:
    UserDefaults& defaults_;
    std::string dictionaryKey_;
};

}  // namespace

// Only the id is taken from `object`, which need not stay alive afterwards; the context must.
std::shared_ptr<SettingsBindingTarget> SettingsBindingTarget::modelObject(ObjectContext& mainContext,
                                                                          const ManagedObject& object) {
    return std::make_shared<ModelObjectTarget>(mainContext, object.objectID());
}

std::shared_ptr<SettingsBindingTarget> SettingsBindingTarget::userDefaults(UserDefaults& defaults) {
    return std::make_shared<UserDefaultsTarget>(defaults);
}

std::shared_ptr<SettingsBindingTarget> SettingsBindingTarget::userDefaultsDictionary(UserDefaults& defaults,
                                                                                     std::string dictionaryKey) {
    return std::make_shared<DictionaryTarget>(defaults, std::move(dictionaryKey));
}

// The source lives only for this one read and is gone when the value is returned.
Value SettingsBindingTarget::value(const std::string& key) const { return source(key)->value(); }

// Passes on the source's result, so false means that the value was not taken.
bool SettingsBindingTarget::setValue(const std::string& key, const Value& value) const {
    return source(key)->setValue(value);
}

}  // namespace pelorin
