/*
 * Forwards a binding's reads, writes and change notices to one key of a UserDefaults held by
 * reference, which must outlive this object.
 */
#include "ui/kit/UserDefaultsBindingSource.h"

#include <utility>

#include "platform/UserDefaults.h"

namespace pelorin {

UserDefaultsBindingSource::UserDefaultsBindingSource(UserDefaults& defaults, std::string key)
    : defaults_(defaults), key_(std::move(key)) {}

Value UserDefaultsBindingSource::value() const { return defaults_.objectForKey(key_); }

bool UserDefaultsBindingSource::setValue(const Value& value) { return defaults_.set(key_, value); }

Subscription UserDefaultsBindingSource::observe(std::function<void()> changed) {
    // The key and new value are dropped; a listener calls value() to read it.
    return defaults_.observe(key_, [changed = std::move(changed)](const std::string&, const Value&) { changed(); });
}

}  // namespace pelorin
