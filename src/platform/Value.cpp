#include "platform/Value.h"

#include <cmath>
#include <limits>

namespace pelorin {

std::optional<std::int64_t> Value::toInteger() const {
    if (auto i = integerPtr()) return *i;
    if (auto d = realPtr()) {
        if (std::isnan(*d)) return std::nullopt;
        constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        if (*d <= lo) return std::numeric_limits<std::int64_t>::min();
        if (*d >= hi) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> Value::toReal() const {
    if (auto d = realPtr()) return *d;
    if (auto i = integerPtr()) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<bool> Value::toBool() const {
    if (auto b = boolPtr()) return *b;
    if (auto i = integerPtr()) return *i != 0;
    if (auto d = realPtr()) return *d != 0.0;
    return std::nullopt;
}

std::optional<std::string> Value::toString() const {
    if (auto s = stringPtr()) return *s;
    return std::nullopt;
}

const Value* Value::find(const std::string& key) const {
    auto d = dictionaryPtr();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

}  // namespace pelorin
