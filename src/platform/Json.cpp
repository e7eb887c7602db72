#include "platform/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/Dates.h"

namespace pelorin {

namespace {

using nlohmann::json;

std::string indexPath(const std::string& base, std::size_t index) {
    return base + "[" + std::to_string(index) + "]";
}

std::string memberPath(const std::string& base, std::string_view key) {
    if (base.empty()) return std::string(key);
    return base + "." + std::string(key);
}

// The parser's message without its "[json.exception.parse_error.101] "
// prefix.
std::string withoutExceptionPrefix(std::string what) {
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        what = what.substr(close + 2);
    return what;
}

// Fills in the line and column of the error at `error.offset`.
void placeError(std::string_view text, JsonError& error) {
    if (text.empty()) return;
    std::size_t at = std::min(error.offset, text.size() - 1);
    while (at > 0 && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) --at;
    const std::string_view before = text.substr(0, at);
    error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    error.column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
}

// Builds a Value straight from the parser's events, keeping track of where
// it is so that an error can name the key path.
class ValueBuilder : public nlohmann::json_sax<json> {
public:
    // Deeper nesting than any real document has is refused rather than
    // allowed to exhaust the stack of whoever walks or frees the tree.
    static constexpr std::size_t kMaxDepth = 512;

    Value root;
    std::string errorMessage;
    std::string errorPath;
    std::size_t errorOffset = 0;

    bool null() override { return put(Value()); }
    bool boolean(bool v) override { return put(Value(v)); }
    bool number_integer(number_integer_t v) override { return put(Value(static_cast<std::int64_t>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return put(Value(static_cast<std::int64_t>(v)));
        return put(Value(static_cast<double>(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(v)); }
    bool string(string_t& v) override { return put(Value(std::move(v))); }
    bool binary(binary_t& v) override { return put(Value(Bytes(v.begin(), v.end()))); }

    bool start_object(std::size_t) override {
        if (tooDeep()) return false;
        Value* slot = slotForNext();
        *slot = Value(Value::Dictionary{});
        frames_.push_back(Frame{slot, false, {}, 0, false});
        return true;
    }
    bool key(string_t& k) override {
        frames_.back().key = std::move(k);
        frames_.back().hasKey = true;
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        advance();
        return true;
    }
    bool start_array(std::size_t) override {
        if (tooDeep()) return false;
        Value* slot = slotForNext();
        *slot = Value(Value::Array{});
        frames_.push_back(Frame{slot, true, {}, 0, false});
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        advance();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        errorOffset = position > 0 ? position - 1 : 0;
        errorPath = currentPath();
        errorMessage = withoutExceptionPrefix(ex.what());
        return false;
    }

private:
    struct Frame {
        Value* container;
        bool isArray;
        std::string key;
        std::size_t index;
        bool hasKey;
    };
    std::vector<Frame> frames_;

    bool tooDeep() {
        if (frames_.size() < kMaxDepth) return false;
        errorPath = currentPath();
        errorMessage = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return true;
    }

    std::string currentPath() const {
        std::string path;
        for (const Frame& f : frames_) {
            if (f.isArray) path = indexPath(path, f.index);
            else if (f.hasKey) path = memberPath(path, f.key);
        }
        return path;
    }

    Value* slotForNext() {
        if (frames_.empty()) return &root;
        Frame& f = frames_.back();
        if (f.isArray) {
            auto* array = f.container->arrayPtr();
            array->emplace_back();
            return &array->back();
        }
        // A repeated key: the last value wins.
        return &(*f.container->dictionaryPtr())[f.key];
    }

    void advance() {
        if (frames_.empty()) return;
        Frame& f = frames_.back();
        if (f.isArray) ++f.index;
        else f.hasKey = false;
    }

    bool put(Value v) {
        *slotForNext() = std::move(v);
        advance();
        return true;
    }
};

json toJson(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.boolPtr();
    case Value::Kind::Integer: return *v.integerPtr();
    case Value::Kind::Real: {
        double d = *v.realPtr();
        if (!std::isfinite(d)) return nullptr;
        return d;
    }
    case Value::Kind::String: return *v.stringPtr();
    case Value::Kind::Data: return base64Encode(*v.dataPtr());
    case Value::Kind::Date: return iso8601String(*v.datePtr(), true);
    case Value::Kind::Array: {
        json a = json::array();
        for (const Value& e : *v.arrayPtr()) a.push_back(toJson(e));
        return a;
    }
    case Value::Kind::Dictionary: {
        json o = json::object();
        for (const auto& [k, e] : *v.dictionaryPtr()) o[k] = toJson(e);
        return o;
    }
    }
    return nullptr;
}

const char* kindName(const Value* v) {
    if (!v) return "nothing";
    switch (v->kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "a boolean";
    case Value::Kind::Integer: return "an integer";
    case Value::Kind::Real: return "a number";
    case Value::Kind::String: return "a string";
    case Value::Kind::Data: return "data";
    case Value::Kind::Date: return "a date";
    case Value::Kind::Array: return "an array";
    case Value::Kind::Dictionary: return "an object";
    }
    return "a value";
}

}  // namespace

std::optional<Value> parseJson(std::string_view text, JsonError* error) {
    ValueBuilder builder;
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok) {
        if (error) {
            error->keyPath = builder.errorPath;
            error->offset = builder.errorOffset;
            error->message = builder.errorPath.empty()
                                 ? builder.errorMessage
                                 : builder.errorPath + ": " + builder.errorMessage;
            placeError(text, *error);
        }
        return std::nullopt;
    }
    return std::move(builder.root);
}

namespace {

// Follows the parser's events without keeping anything; notes the error.
class SyntaxChecker : public nlohmann::json_sax<json> {
public:
    JsonError error;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        error.offset = position > 0 ? position - 1 : 0;
        error.message = withoutExceptionPrefix(ex.what());
        return false;
    }
};

}  // namespace

bool isWellFormedJson(std::string_view text, JsonError* error) {
    if (!error) return json::accept(text.begin(), text.end());
    SyntaxChecker checker;
    if (json::sax_parse(text.begin(), text.end(), &checker, json::input_format_t::json, true)) return true;
    *error = std::move(checker.error);
    placeError(text, *error);
    return false;
}

std::string writeJson(const Value& value, const JsonWriteOptions& options) {
    json j = toJson(value);
    std::string out = j.dump(options.pretty ? options.indentWidth : -1, ' ', false,
                             json::error_handler_t::replace);
    if (options.escapeSlashes) {
        std::string escaped;
        escaped.reserve(out.size());
        // "/" only ever occurs inside strings in JSON text.
        for (char c : out) {
            if (c == '/') escaped += "\\/";
            else escaped += c;
        }
        out.swap(escaped);
    }
    return out;
}

JsonReadError::JsonReadError(std::string keyPath, const std::string& message)
    : std::runtime_error(keyPath.empty() ? message : keyPath + ": " + message),
      keyPath_(std::move(keyPath)) {}

JsonReader::JsonReader(const Value& root, std::string keyPath)
    : value_(&root), keyPath_(std::move(keyPath)) {}

JsonReader::JsonReader(const Value* value, std::string keyPath)
    : value_(value), keyPath_(std::move(keyPath)) {}

JsonReader JsonReader::operator[](std::string_view key) const {
    const Value* member = nullptr;
    if (value_) {
        if (const auto* dict = value_->dictionaryPtr()) {
            auto it = dict->find(std::string(key));
            if (it != dict->end()) member = &it->second;
        }
    }
    return JsonReader(member, memberPath(keyPath_, key));
}

JsonReader JsonReader::operator[](std::size_t index) const {
    const Value* element = nullptr;
    if (value_) {
        if (const auto* array = value_->arrayPtr(); array && index < array->size())
            element = &(*array)[index];
    }
    return JsonReader(element, indexPath(keyPath_, index));
}

void JsonReader::fail(const std::string& message) const { throw JsonReadError(keyPath_, message); }

namespace {
[[noreturn]] void expected(const JsonReader& r, const char* what) {
    r.fail(std::string("expected ") + what + ", found " + kindName(r.value()));
}
}  // namespace

std::size_t JsonReader::size() const {
    if (value_ && value_->arrayPtr()) return value_->arrayPtr()->size();
    if (value_ && value_->dictionaryPtr()) return value_->dictionaryPtr()->size();
    expected(*this, "an array or an object");
}

std::vector<std::string> JsonReader::keys() const {
    std::vector<std::string> out;
    for (const auto& entry : dictionary()) out.push_back(entry.first);
    return out;
}

std::string JsonReader::string() const {
    if (value_ && value_->stringPtr()) return *value_->stringPtr();
    expected(*this, "a string");
}

std::int64_t JsonReader::integer() const {
    if (value_ && value_->integerPtr()) return *value_->integerPtr();
    if (value_ && value_->realPtr()) {
        double d = *value_->realPtr();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        fail("expected an integer, found " + std::to_string(d));
    }
    expected(*this, "an integer");
}

double JsonReader::real() const {
    if (value_ && value_->isNumber()) return *value_->toReal();
    expected(*this, "a number");
}

bool JsonReader::boolean() const {
    if (value_ && value_->boolPtr()) return *value_->boolPtr();
    expected(*this, "a boolean");
}

const Value::Array& JsonReader::array() const {
    if (value_ && value_->arrayPtr()) return *value_->arrayPtr();
    expected(*this, "an array");
}

const Value::Dictionary& JsonReader::dictionary() const {
    if (value_ && value_->dictionaryPtr()) return *value_->dictionaryPtr();
    expected(*this, "an object");
}

std::optional<std::string> JsonReader::optionalString() const {
    if (isNull()) return std::nullopt;
    return string();
}

std::optional<std::int64_t> JsonReader::optionalInteger() const {
    if (isNull()) return std::nullopt;
    return integer();
}

std::optional<double> JsonReader::optionalReal() const {
    if (isNull()) return std::nullopt;
    return real();
}

std::optional<bool> JsonReader::optionalBoolean() const {
    if (isNull()) return std::nullopt;
    return boolean();
}

}  // namespace pelorin
