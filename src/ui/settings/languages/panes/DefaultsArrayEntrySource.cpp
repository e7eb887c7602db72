/*
 * Locates its entry by content at each call: value() and setValue() both fetch the array afresh
 * and run matches() from the front, so no index is remembered that a reordered array could make
 * stale. A write changes a fetched copy and then stores the whole array under its key.
 */
#include "ui/settings/languages/panes/DefaultsArrayEntrySource.h"

#include <QString>

#include <utility>

#include "platform/UserDefaults.h"

namespace pelorin {

DefaultsArrayEntrySource::DefaultsArrayEntrySource(UserDefaults& defaults, std::string arrayKey, std::string matchKey,
                                                   std::string matchValue, bool ignoringCase, std::string key)
    : defaults_(defaults),
      arrayKey_(std::move(arrayKey)),
      matchKey_(std::move(matchKey)),
      matchValue_(std::move(matchValue)),
      ignoringCase_(ignoringCase),
      key_(std::move(key)) {}

bool DefaultsArrayEntrySource::matches(const Value& entry, const std::string& matchKey, const std::string& matchValue,
                                       bool ignoringCase) {
    const Value* e = entry.find(matchKey);
    // An entry that lacks the match key, or holds something other than text there, is passed over.
    if (!e || !e->isString()) return false;
    if (!ignoringCase) return *e->stringPtr() == matchValue;
    return QString::fromStdString(*e->stringPtr()).compare(QString::fromStdString(matchValue), Qt::CaseInsensitive) == 0;
}

Value DefaultsArrayEntrySource::value() const {
    for (const Value& entry : defaults_.arrayForKey(arrayKey_).value_or(Value::Array{}))
        if (matches(entry, matchKey_, matchValue_, ignoringCase_)) {
            const Value* v = entry.find(key_);
            // The first match decides even when it lacks the key: the result is then null, and
            // later entries are not tried.
            return v ? *v : Value();
        }
    return {};
}

bool DefaultsArrayEntrySource::setValue(const Value& value) {
    Value::Array all = defaults_.arrayForKey(arrayKey_).value_or(Value::Array{});
    for (Value& entry : all) {
        if (!matches(entry, matchKey_, matchValue_, ignoringCase_)) continue;
        Value::Dictionary* d = entry.dictionaryPtr();
        if (value.isNull())
            d->erase(key_);
        else
            (*d)[key_] = value;
        // Returning here ends the loop before it could touch the moved-from array.
        return defaults_.set(arrayKey_, Value(std::move(all)));
    }
    // With no matching entry nothing is stored, and none is created.
    return false;
}

// The subscription covers the whole array, so a change to another entry also calls back.
Subscription DefaultsArrayEntrySource::observe(std::function<void()> changed) {
    return defaults_.observe(arrayKey_, [changed = std::move(changed)](const std::string&, const Value&) { changed(); });
}

}  // namespace pelorin
