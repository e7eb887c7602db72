/*
 * Maps one entry of a stored dictionary to a single value by fetching the dictionary anew for each
 * read and write. Nothing is cached between calls, so a write starts from the other entries as
 * they are stored at that moment.
 */
#include "ui/settings/languages/panes/DefaultsDictionaryEntrySource.h"

#include <utility>

#include "platform/UserDefaults.h"

namespace pelorin {

DefaultsDictionaryEntrySource::DefaultsDictionaryEntrySource(UserDefaults& defaults, std::string dictionaryKey,
                                                             std::string key)
    : defaults_(defaults), dictionaryKey_(std::move(dictionaryKey)), key_(std::move(key)) {}

Value DefaultsDictionaryEntrySource::value() const {
    std::optional<Value::Dictionary> dictionary = defaults_.dictionaryForKey(dictionaryKey_);
    if (!dictionary) return {};
    auto it = dictionary->find(key_);
    return it == dictionary->end() ? Value() : it->second;
}

bool DefaultsDictionaryEntrySource::setValue(const Value& value) {
    // A dictionary not stored yet starts out empty, so the first edit creates it.
    Value::Dictionary dictionary = defaults_.dictionaryForKey(dictionaryKey_).value_or(Value::Dictionary{});
    // Null removes the key, so value() then reports null as it does for a key that was never set.
    if (value.isNull())
        dictionary.erase(key_);
    else
        dictionary[key_] = value;
    return defaults_.set(dictionaryKey_, Value(std::move(dictionary)));
}

// Watches the whole dictionary, so edits to its other keys call back too.
Subscription DefaultsDictionaryEntrySource::observe(std::function<void()> changed) {
    return defaults_.observe(dictionaryKey_,
                             [changed = std::move(changed)](const std::string&, const Value&) { changed(); });
}

}  // namespace pelorin
