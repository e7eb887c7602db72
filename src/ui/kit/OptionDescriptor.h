#pragma once
// Option panes as data: one descriptor per control names the control (its
// object name), the attribute it edits on each model object, the kind of
// control and how the stored value becomes what the control shows.
//
// The values are read and written by key on the objects a pane is given (the
// selected files, a project's language defaults ...): the functions below say
// what the controls show for several objects at once and what a choice writes.
// They use no widgets; OptionControls puts them behind real controls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

class ManagedObject;
class ValueTransformer;

enum class OptionControlKind {
    checkBox,   // a Boolean attribute
    popUp,      // an enumerated attribute; items carry their values as tags
    textField,  // a string (or a number shown as text)
    slider,     // an integer in [minimum, maximum]
    spinBox,    // an integer in [minimum, maximum]
};

// How the objects' stored values must look to agree.
enum class OptionAgreement {
    anyValue,           // every object holds a value and all are equal
    environmentalBool,  // as anyValue, and the common value lies in 0 to 3
};

struct OptionItem {
    std::int64_t tag = 0;  // the stored value the item stands for
    std::string title;
    std::string toolTip;
    bool separatorBefore = false;
    // When set, the item stands for this string instead of `tag`.
    std::optional<std::string> identifier;
};

// A control that is disabled while every object agrees on `key` holding one
// of `disablingValues` (compared as the stored values), enabled otherwise.
struct OptionEnabling {
    std::string key;
    std::vector<Value> disablingValues;
};

struct OptionDescriptor {
    std::string outlet;  // the control's object name
    std::string key;     // the attribute's key on each object
    OptionControlKind kind = OptionControlKind::checkBox;
    std::string title;   // a check box's title; the label of any other control
    std::vector<OptionItem> items;  // pop-up items, in menu order
    OptionAgreement agreement = OptionAgreement::anyValue;
    // Model value to control value and back; none: shown as stored.
    std::shared_ptr<const ValueTransformer> transformer;
    std::string toolTip;
    std::int64_t minimum = 0;  // sliders and spin boxes
    std::int64_t maximum = 100;
    std::string placeholder;   // a text field's text while it holds nothing
    // Sliders: the value shown for an object that holds none. A slider has
    // no mixed look: it shows the first object's value.
    std::optional<std::int64_t> absentValue;
    // A label (found by object name beside the control, or made with the
    // form) that shows the value followed by `valueLabelSuffix`, or
    // "[Multiple Values]" while the objects disagree.
    std::string valueLabelOutlet;
    std::string valueLabelSuffix = "%";
    std::optional<OptionEnabling> enabling;
};

// The common Environmental pop-up items: 0 never, 1 always, 2 production
// builds only, 3 development builds only.
std::vector<OptionItem> environmentalBoolItems();

// What the control shows for `objects`: the common value, transformed for
// the control, or none when the objects disagree (the mixed state). An
// object without a value, or with a value of the wrong kind, disagrees,
// even when it is the only one; so does an empty list.
std::optional<Value> agreedOptionValue(const OptionDescriptor& option,
                                       const std::vector<const ManagedObject*>& objects);

// Whether the control of `option` is enabled for `objects` (its enabling
// rule; always without one).
bool optionEnabled(const OptionDescriptor& option, const std::vector<const ManagedObject*>& objects);

// Writes the control value `shown` (transformed back for the model) to
// every object: pop-ups, sliders, spin boxes and text fields leave objects
// that already hold the value alone, check boxes write every object.
// Answers how many objects were written. A pop-up's negative tag writes
// nothing.
std::size_t writeOptionValue(const OptionDescriptor& option, const std::vector<ManagedObject*>& objects,
                             const Value& shown);

}  // namespace pelorin
