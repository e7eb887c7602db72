#pragma once
// A property-list value: what user defaults, property-list files, key-value
// access to model objects and the configuration file exchange. Readers are
// forgiving: asking for the wrong kind gives "absent" (nullptr or nullopt),
// never an exception.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// A Value is 16 bytes: null, Booleans, numbers and dates are held in place;
// strings, data, arrays and dictionaries are boxed, so that the attribute
// slots of many objects stay small. A string's text never changes once
// made, so copies of a string share it; copies of data, arrays and
// dictionaries are deep. Moves only hand over.
class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;

    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : kind_(Kind::Bool) { u_.b = b; }
    Value(int i) noexcept : Value(static_cast<std::int64_t>(i), 0) {}
    Value(long i) noexcept : Value(static_cast<std::int64_t>(i), 0) {}
    Value(long long i) noexcept : Value(static_cast<std::int64_t>(i), 0) {}
    Value(unsigned i) noexcept : Value(static_cast<std::int64_t>(i), 0) {}
    Value(unsigned long i) noexcept : Value(static_cast<std::int64_t>(i), 0) {}
    Value(unsigned long long i) noexcept : Value(static_cast<std::int64_t>(i), 0) {}
    Value(double d) noexcept : kind_(Kind::Real) { u_.d = d; }
    Value(const char* s) : kind_(Kind::String) { u_.s = new Text{std::string(s)}; }
    Value(std::string s) : kind_(Kind::String) { u_.s = new Text{std::move(s)}; }
    Value(std::string_view s) : kind_(Kind::String) { u_.s = new Text{std::string(s)}; }
    Value(Bytes b) : kind_(Kind::Data) { u_.bytes = new Bytes(std::move(b)); }
    Value(pelorin::Date d) noexcept : kind_(Kind::Date) { u_.date = d; }
    Value(Array a) : kind_(Kind::Array) { u_.array = new Array(std::move(a)); }
    Value(Dictionary d) : kind_(Kind::Dictionary) { u_.dictionary = new Dictionary(std::move(d)); }

    Value(const Value& other);
    Value(Value&& other) noexcept : kind_(other.kind_), u_(other.u_) { other.kind_ = Kind::Null; }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (boxed()) release();
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isInteger() const { return kind_ == Kind::Integer; }
    bool isReal() const { return kind_ == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return kind_ == Kind::String; }
    bool isData() const { return kind_ == Kind::Data; }
    bool isDate() const { return kind_ == Kind::Date; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isDictionary() const { return kind_ == Kind::Dictionary; }

    // Typed views; nullptr when the value is of another kind.
    const bool* boolPtr() const { return isBool() ? &u_.b : nullptr; }
    const std::int64_t* integerPtr() const { return isInteger() ? &u_.i : nullptr; }
    const double* realPtr() const { return isReal() ? &u_.d : nullptr; }
    const std::string* stringPtr() const { return isString() ? &u_.s->text : nullptr; }
    const Bytes* dataPtr() const { return isData() ? u_.bytes : nullptr; }
    const pelorin::Date* datePtr() const { return isDate() ? &u_.date : nullptr; }
    const Array* arrayPtr() const { return isArray() ? u_.array : nullptr; }
    const Dictionary* dictionaryPtr() const { return isDictionary() ? u_.dictionary : nullptr; }
    Array* arrayPtr() { return isArray() ? u_.array : nullptr; }
    Dictionary* dictionaryPtr() { return isDictionary() ? u_.dictionary : nullptr; }

    // Numeric reads accept either number kind (a bool is not a number);
    // an integer read of a real truncates toward zero and saturates.
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<bool> toBool() const;  // bool, or a number (non-zero is true)
    std::optional<std::string> toString() const;  // strings only

    // Member of a dictionary; nullptr when this is not a dictionary or the key
    // is missing.
    const Value* find(const std::string& key) const;

    friend bool operator==(const Value& a, const Value& b);

    // True when both are strings that share one text (copies of one another).
    bool sharesTextWith(const Value& other) const { return isString() && other.isString() && u_.s == other.u_.s; }

private:
    // A string's text and how many values hold it.
    struct Text {
        std::string text;
        std::atomic<std::uint32_t> holders{1};
    };
    Value(std::int64_t i, int) noexcept : kind_(Kind::Integer) { u_.i = i; }
    bool boxed() const {
        return kind_ == Kind::String || kind_ == Kind::Data || kind_ == Kind::Array ||
               kind_ == Kind::Dictionary;
    }
    void release() noexcept;

    union Payload {
        Payload() noexcept : i(0) {}
        std::int64_t i;
        bool b;
        double d;
        pelorin::Date date;
        Text* s;
        Bytes* bytes;
        Array* array;
        Dictionary* dictionary;
    };
    Kind kind_ = Kind::Null;
    Payload u_;
};

}  // namespace pelorin
