/*
 * Reads and writes one field inside an array of dictionaries, finding the entry again by its
 * extension on each call, so no position is held that another edit could make stale. The array is
 * the unit of storage: a write replaces all of it, and an observer is told of changes to other
 * languages' entries too.
 */
#include "ui/settings/languages/panes/UserLanguageEntrySource.h"

#include <QString>

#include <utility>

#include "platform/UserDefaults.h"

namespace pelorin {

namespace {

bool isLanguage(const Value& entry, const std::string& extension) {
    const Value* e = entry.find("fileExtension");
    return e && e->isString() &&
           QString::fromStdString(*e->stringPtr()).compare(QString::fromStdString(extension), Qt::CaseInsensitive) == 0;
}

}  // namespace

UserLanguageEntrySource::UserLanguageEntrySource(UserDefaults& defaults, std::string extension, std::string key)
    : defaults_(defaults), extension_(std::move(extension)), key_(std::move(key)) {}

Value UserLanguageEntrySource::value() const {
    for (const Value& entry : defaults_.arrayForKey(arrayKey).value_or(Value::Array{}))
        if (isLanguage(entry, extension_)) {
            const Value* v = entry.find(key_);
            return v ? *v : Value();
        }
    return {};
}

bool UserLanguageEntrySource::setValue(const Value& value) {
    Value::Array all = defaults_.arrayForKey(arrayKey).value_or(Value::Array{});
    for (Value& entry : all) {
        if (!isLanguage(entry, extension_)) continue;
        Value::Dictionary* d = entry.dictionaryPtr();
        // Null removes the key, so the entry reads as unset again.
        if (value.isNull())
            d->erase(key_);
        else
            (*d)[key_] = value;
        return defaults_.set(arrayKey, Value(std::move(all)));
    }
    // No entry is created for an extension that is not in the array.
    return false;
}

Subscription UserLanguageEntrySource::observe(std::function<void()> changed) {
    return defaults_.observe(arrayKey, [changed = std::move(changed)](const std::string&, const Value&) { changed(); });
}

}  // namespace pelorin
