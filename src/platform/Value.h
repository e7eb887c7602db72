#pragma once
// A property-list value: what user defaults, property-list files, key-value
// access to model objects and the configuration file exchange. Readers are
// forgiving: asking for the wrong kind gives "absent" (nullptr or nullopt),
// never an exception.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pelorin {

using Bytes = std::vector<std::uint8_t>;

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the reference
// date that property lists store.
struct Date {
    double secondsSinceReferenceDate = 0;
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(pelorin::Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Typed views; nullptr when the value is of another kind.
    const bool* boolPtr() const { return std::get_if<bool>(&v_); }
    const std::int64_t* integerPtr() const { return std::get_if<std::int64_t>(&v_); }
    const double* realPtr() const { return std::get_if<double>(&v_); }
    const std::string* stringPtr() const { return std::get_if<std::string>(&v_); }
    const Bytes* dataPtr() const { return std::get_if<Bytes>(&v_); }
    const pelorin::Date* datePtr() const { return std::get_if<pelorin::Date>(&v_); }
    const Array* arrayPtr() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionaryPtr() const { return std::get_if<Dictionary>(&v_); }
    Array* arrayPtr() { return std::get_if<Array>(&v_); }
    Dictionary* dictionaryPtr() { return std::get_if<Dictionary>(&v_); }

    // Numeric reads accept either number kind (a bool is not a number);
    // an integer read of a real truncates toward zero and saturates.
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<bool> toBool() const;  // bool, or a number (non-zero is true)
    std::optional<std::string> toString() const;  // strings only

    // Member of a dictionary; nullptr when this is not a dictionary or the key
    // is missing.
    const Value* find(const std::string& key) const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes,
                 pelorin::Date, Array, Dictionary>
        v_;
};

}  // namespace pelorin
