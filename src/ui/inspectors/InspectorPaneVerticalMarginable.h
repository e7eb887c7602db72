#pragma once
// An element of a sectioned inspector's stack that keeps space above and
// below itself, in points.
namespace pelorin {

class InspectorPaneVerticalMarginable {
public:
    virtual ~InspectorPaneVerticalMarginable() = default;
    virtual double marginTop() const = 0;
    virtual double marginBottom() const = 0;
};

}  // namespace pelorin
