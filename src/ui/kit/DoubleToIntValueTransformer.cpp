#include "ui/kit/DoubleToIntValueTransformer.h"

#include <optional>

namespace pelorin {

namespace {

// A number's whole part; booleans count as the numbers 0 and 1.
std::optional<std::int64_t> wholePart(const Value& value) {
    if (const bool* b = value.boolPtr()) return *b ? 1 : 0;
    return value.toInteger();
}

}  // namespace

Value DoubleToIntValueTransformer::transformedValue(const Value& value) const {
    const auto whole = wholePart(value);
    return whole ? Value(*whole) : Value();
}

Value DoubleToIntValueTransformer::reverseTransformedValue(const Value& value) const {
    const auto whole = wholePart(value);
    return whole ? Value(static_cast<double>(*whole)) : Value();
}

}  // namespace pelorin
