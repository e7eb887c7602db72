#pragma once
// "doubleToInt": shows a number without its fraction (2.9 gives 2, -2.9
// gives -2); an edit goes back as a real number made from the whole part.
// Anything that is not a number gives null both ways.
#include "ui/kit/ValueTransformer.h"

namespace pelorin {

class DoubleToIntValueTransformer : public ValueTransformer {
public:
    Value transformedValue(const Value& value) const override;
    Value reverseTransformedValue(const Value& value) const override;
};

}  // namespace pelorin
