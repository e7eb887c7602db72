#pragma once
// "capitalizedString": shows a text with its first character in capitals
// (by the user's language), the rest as it is; anything that is not a
// non-empty text shows as the empty text. Edits go back unchanged.
#include "ui/kit/ValueTransformer.h"

namespace pelorin {

class CapitalizedStringValueTransformer : public ValueTransformer {
public:
    Value transformedValue(const Value& value) const override;
    Value reverseTransformedValue(const Value& value) const override;
};

}  // namespace pelorin
