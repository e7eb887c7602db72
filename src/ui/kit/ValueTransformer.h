#pragma once
// A two-way conversion between a model or defaults value and what a control
// shows, named so that bindings can refer to it ("capitalizedString",
// "doubleToInt"). Transformers keep no state and are shared.
#include <memory>
#include <string>

#include "platform/Value.h"

namespace pelorin {

class ValueTransformer {
public:
    virtual ~ValueTransformer();
    // Model value to control value.
    virtual Value transformedValue(const Value& value) const = 0;
    // Control value back to model value.
    virtual Value reverseTransformedValue(const Value& value) const = 0;

    // The transformer registered under `name`, or null. The application's
    // own ones are registered from the start.
    static std::shared_ptr<const ValueTransformer> named(const std::string& name);
    // Registers (or replaces) a transformer under a name; main thread.
    static void setNamed(const std::string& name, std::shared_ptr<const ValueTransformer> transformer);
};

}  // namespace pelorin
