/*
 * Keeps a process-wide table from names to shared transformers, seeded with two built-in ones.
 * Lookups hand out shared pointers, so a transformer in use outlives its removal from the table.
 */
#include "ui/kit/ValueTransformer.h"

#include <map>

#include "ui/kit/CapitalizedStringValueTransformer.h"
#include "ui/kit/DoubleToIntValueTransformer.h"

namespace pelorin {

namespace {

std::map<std::string, std::shared_ptr<const ValueTransformer>>& registry() {
    // Built at the first call, so lookups during other files' static initialisation find it ready.
    static std::map<std::string, std::shared_ptr<const ValueTransformer>> transformers{
        {"capitalizedString", std::make_shared<CapitalizedStringValueTransformer>()},
        {"doubleToInt", std::make_shared<DoubleToIntValueTransformer>()},
    };
    return transformers;
}

}  // namespace

ValueTransformer::~ValueTransformer() = default;

std::shared_ptr<const ValueTransformer> ValueTransformer::named(const std::string& name) {
    const auto& transformers = registry();
    const auto found = transformers.find(name);
    return found == transformers.end() ? nullptr : found->second;
}

void ValueTransformer::setNamed(const std::string& name, std::shared_ptr<const ValueTransformer> transformer) {
    // Null removes the name; removing an unknown one does nothing.
    if (transformer) registry()[name] = std::move(transformer);
    else registry().erase(name);
}

}  // namespace pelorin
