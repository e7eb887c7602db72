/*
 * Shows, enables and writes one option across several objects at once. Reading reduces each
 * object's attribute to the form its control kind compares, requires all of them to agree and only
 * then applies the transformer. Writing runs the other way: the shown value goes back through the
 * transformer before it is compared and stored, so values are compared in their stored form.
 * Nothing is kept between calls.
 */
#include "ui/kit/OptionDescriptor.h"

#include "model/EntityValues.h"
#include "ui/kit/EnumChoices.h"
#include "ui/kit/ValueTransformer.h"

namespace pelorin {

namespace {

// A stored value in the form the control kind compares: a Boolean for check
// boxes, an integer for pop-ups, sliders and spin boxes, a string or a number
// for text fields; null when the value is absent or of an unusable kind.
Value comparable(OptionControlKind kind, const Value& stored) {
    switch (kind) {
    case OptionControlKind::checkBox:
        if (auto b = stored.toBool()) return Value(*b);
        return {};
    case OptionControlKind::popUp:
        // A string stays as it is, since a pop-up item may stand for an identifier; other pop-up
        // values are compared as integers.
        if (stored.isString()) return stored;
        [[fallthrough]];
    case OptionControlKind::slider:
    case OptionControlKind::spinBox:
        // Booleans are turned away before toInteger, so a stored true cannot pass for a number.
        if (stored.isBool()) return {};
        if (auto i = stored.toInteger()) return Value(*i);
        return {};
    case OptionControlKind::textField:
        if (stored.isString() || stored.isNumber()) return stored;
        return {};
    }
    return {};
}

Value toModel(const OptionDescriptor& option, const Value& shown) {
    return option.transformer ? option.transformer->reverseTransformedValue(shown) : shown;
}

}  // namespace

std::vector<OptionItem> environmentalBoolItems() { return inspectorChoiceItems(kEnvironmentalBoolChoices); }

std::optional<Value> agreedOptionValue(const OptionDescriptor& option,
                                       const std::vector<const ManagedObject*>& objects) {
    if (objects.empty()) return std::nullopt;
    std::optional<Value> common;
    for (const ManagedObject* object : objects) {
        if (!object) return std::nullopt;
        Value value = comparable(option.kind, EntityValues::attribute(*object, option.key));
        if (value.isNull()) return std::nullopt;
        if (!common) {
            common = std::move(value);
        } else if (!(*common == value)) {
            return std::nullopt;
        }
    }
    if (option.agreement == OptionAgreement::environmentalBool) {
        // The range is tested before the transformer runs: objects that all hold 4 agree, yet
        // still show as mixed.
        const std::optional<std::int64_t> raw = common->toInteger();
        if (!raw || *raw < 0 || *raw > 3) return std::nullopt;
    }
    if (option.transformer) return option.transformer->transformedValue(*common);
    return common;
}

// Any doubt leaves the control enabled: a null object, a missing value or a disagreement. Values
// are compared raw, without the control kind's conversion, because the enabling key may name a
// different attribute.
bool optionEnabled(const OptionDescriptor& option, const std::vector<const ManagedObject*>& objects) {
    if (!option.enabling || objects.empty()) return true;
    std::optional<Value> common;
    for (const ManagedObject* object : objects) {
        if (!object) return true;
        Value value = EntityValues::attribute(*object, option.enabling->key);
        if (value.isNull()) return true;
        if (!common) {
            common = std::move(value);
        } else if (!(*common == value)) {
            return true;
        }
    }
    for (const Value& disabling : option.enabling->disablingValues) {
        if (*common == disabling) return false;
    }
    return true;
}

std::size_t writeOptionValue(const OptionDescriptor& option, const std::vector<ManagedObject*>& objects,
                             const Value& shown) {
    // The test is on the shown tag, before any transformation, so -1 or a value with no integer
    // form returns 0 with every object untouched.
    if (option.kind == OptionControlKind::popUp && !shown.isString()) {
        const std::optional<std::int64_t> tag = shown.toInteger();
        if (!tag || *tag < 0) return 0;
    }
    const Value stored = toModel(option, shown);
    const Value wanted = comparable(option.kind, stored);
    std::size_t written = 0;
    for (ManagedObject* object : objects) {
        if (!object) continue;
        // A null `wanted` must not be compared, or objects holding no usable value would seem to
        // match and be skipped.
        if (option.kind != OptionControlKind::checkBox && !wanted.isNull() &&
            comparable(option.kind, EntityValues::attribute(*object, option.key)) == wanted) {
            continue;
        }
        // Only writes that setAttribute reports as successful are counted.
        if (EntityValues::setAttribute(*object, option.key, stored)) ++written;
    }
    return written;
}

}  // namespace pelorin
