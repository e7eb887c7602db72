#pragma once
// Forgiving reads of the dictionaries a project's configuration file holds.
#include <cstdint>

#include "platform/Value.h"

namespace pelorin::configvalues {

// The dictionary's value under `key`, or null.
inline const Value* member(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

// Numbers from JSON: integers, reals and true/false all count.
inline bool isNumberLike(const Value* value) { return value && (value->isNumber() || value->isBool()); }

// The number as an integer (true is 1, false 0; anything else unreadable is 0).
inline std::int64_t integerOf(const Value& value) {
    if (value.isBool()) return *value.boolPtr() ? 1 : 0;
    return value.toInteger().value_or(0);
}

}  // namespace pelorin::configvalues
