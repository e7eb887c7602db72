#pragma once
// The space a view stacked in the settings column keeps above and below it.

namespace pelorin {

class VerticallyMarginable {
public:
    virtual ~VerticallyMarginable() = default;
    virtual double marginTop() const = 0;
    virtual double marginBottom() const = 0;
};

}  // namespace pelorin
