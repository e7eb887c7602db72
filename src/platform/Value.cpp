/*
 * Implements copying, releasing, comparing and converting a Value, whose kind_ says which member
 * of the payload union is live. Strings share one counted Text, while data, arrays and
 * dictionaries have a single owner and are cloned on copy.
 */
#include "platform/Value.h"

#include <cmath>
#include <limits>

namespace pelorin {

static_assert(sizeof(Value) == 16, "a Value holds its large kinds in a box");

// The payload is copied first, so for boxed kinds the pointer is briefly the other value's, until
// the switch counts or clones it. If a clone throws, no destructor runs here, so that box is not
// freed.
Value::Value(const Value& other) : kind_(other.kind_), u_(other.u_) {
    switch (kind_) {
        // Relaxed order is enough, because `other` already keeps the text alive.
        case Kind::String: u_.s->holders.fetch_add(1, std::memory_order_relaxed); break;
        case Kind::Data: u_.bytes = new Bytes(*other.u_.bytes); break;
        case Kind::Array: u_.array = new Array(*other.u_.array); break;
        case Kind::Dictionary: u_.dictionary = new Dictionary(*other.u_.dictionary); break;
        default: break;
    }
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Copying before touching *this leaves it unchanged if an allocation fails.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // Detach first: `other` may live inside what this value releases.
        const Kind kind = other.kind_;
        const Payload payload = other.u_;
        // Makes `other` null before the release, so that if it is an element of this value's own
        // array, its destructor does not free the payload just taken.
        other.kind_ = Kind::Null;
        if (boxed()) release();
        kind_ = kind;
        u_ = payload;
    }
    return *this;
}

void Value::release() noexcept {
    switch (kind_) {
        case Kind::String:
            // fetch_sub returns the count before the subtraction, so 1 means this was the last
            // holder. Acquire-release order makes other threads' use of the text finish before the
            // delete.
            if (u_.s->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete u_.s;
            break;
        case Kind::Data: delete u_.bytes; break;
        case Kind::Array: delete u_.array; break;
        case Kind::Dictionary: delete u_.dictionary; break;
        default: break;
    }
    kind_ = Kind::Null;
}

bool operator==(const Value& a, const Value& b) {
    // Integer 1 and real 1.0 are therefore unequal.
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Value::Kind::Null: return true;
        case Value::Kind::Bool: return a.u_.b == b.u_.b;
        case Value::Kind::Integer: return a.u_.i == b.u_.i;
        case Value::Kind::Real: return a.u_.d == b.u_.d;
        // Equal pointers mean a shared text, which skips the character comparison.
        case Value::Kind::String: return a.u_.s == b.u_.s || a.u_.s->text == b.u_.s->text;
        case Value::Kind::Data: return *a.u_.bytes == *b.u_.bytes;
        case Value::Kind::Date: return a.u_.date == b.u_.date;
        case Value::Kind::Array: return *a.u_.array == *b.u_.array;
        case Value::Kind::Dictionary: return *a.u_.dictionary == *b.u_.dictionary;
    }
    return false;
}

std::optional<std::int64_t> Value::toInteger() const {
    if (auto i = integerPtr()) return *i;
    if (auto d = realPtr()) {
        if (std::isnan(*d)) return std::nullopt;
        constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
        // The maximum, 2^63 - 1, has no exact double and rounds up to 2^63; testing with >= keeps
        // that value away from the cast, where it would overflow.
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
    // The pointer leads into this dictionary and is good only while the entry exists.
    return it == d->end() ? nullptr : &it->second;
}

}  // namespace pelorin
