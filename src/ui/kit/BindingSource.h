#pragma once
// What a control can be bound to: one value that can be read, written and
// watched (a model attribute by key path, a user default).
#include <functional>

#include "platform/Subscription.h"
#include "platform/Value.h"

namespace pelorin {

class BindingSource {
public:
    virtual ~BindingSource() = default;
    // The value now; null when there is none (an object gone, a key unset).
    virtual Value value() const = 0;
    // Stores an edit; false when it could not be stored.
    virtual bool setValue(const Value& value) = 0;
    // Calls `changed` after the value changed, for as long as the handle
    // lives; it may come on another thread (user defaults call their
    // observers on the writing thread).
    [[nodiscard]] virtual Subscription observe(std::function<void()> changed) = 0;
};

}  // namespace pelorin
