#pragma once
// JSON text <-> pelorin::Value, and reading values with errors that name the
// key path of the failure ("projectSettings.languageDefaults[2].outputStyle").
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

struct JsonError {
    std::string message;     // human-readable, includes the key path
    std::string keyPath;     // "" at the top level
    std::size_t offset = 0;  // byte offset of a syntax error
    // Where a syntax error is, counted from 1: the last character read
    // that is not blank (the parser may have read on past the line). 0 when
    // the error has no place in the text.
    std::size_t line = 0, column = 0;
};

// Parses JSON text. Integers that fit 64 bits stay exact integers; larger
// ones and fractions become reals. A repeated key keeps its last value.
// nullopt (and error filled) on malformed text.
std::optional<Value> parseJson(std::string_view text, JsonError* error = nullptr);

// Whether the text is well-formed JSON, checked without building anything:
// memory stays bounded whatever the text's size. When it is not and `error`
// is given, says where and why (the key path is left empty).
bool isWellFormedJson(std::string_view text, JsonError* error = nullptr);

struct JsonWriteOptions {
    bool pretty = false;     // indent by indentWidth spaces, one member a line
    int indentWidth = 2;
    bool escapeSlashes = false;  // write "/" as "\/"
};

// Writes a value as JSON. Dictionary keys come out sorted. Data is written as
// a base64 string, a date as an ISO 8601 string, a non-finite real as null.
std::string writeJson(const Value& value, const JsonWriteOptions& options = {});

// A typed read that failed; what() names the key path.
class JsonReadError : public std::runtime_error {
public:
    JsonReadError(std::string keyPath, const std::string& message);
    const std::string& keyPath() const { return keyPath_; }
private:
    std::string keyPath_;
};

// A position inside a value tree with its key path. Navigating never fails
// (a missing member gives an absent reader); the typed reads throw
// JsonReadError naming the path when the value is missing or of the wrong
// kind, the optional* reads give nullopt for missing or null values and throw
// only for a wrong kind.
class JsonReader {
public:
    explicit JsonReader(const Value& root, std::string keyPath = {});

    const std::string& keyPath() const { return keyPath_; }
    bool exists() const { return value_ != nullptr; }
    bool isNull() const { return !value_ || value_->isNull(); }
    const Value* value() const { return value_; }

    JsonReader operator[](std::string_view key) const;
    JsonReader operator[](std::size_t index) const;
    JsonReader operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }

    // Number of elements of an array or members of a dictionary; throws for
    // other kinds.
    std::size_t size() const;
    std::vector<std::string> keys() const;  // dictionary keys; throws otherwise

    std::string string() const;
    std::int64_t integer() const;  // an integer, or a real with no fraction
    double real() const;           // any number
    bool boolean() const;
    const Value::Array& array() const;
    const Value::Dictionary& dictionary() const;

    std::optional<std::string> optionalString() const;
    std::optional<std::int64_t> optionalInteger() const;
    std::optional<double> optionalReal() const;
    std::optional<bool> optionalBoolean() const;

    [[noreturn]] void fail(const std::string& message) const;

private:
    JsonReader(const Value* value, std::string keyPath);
    const Value* value_;
    std::string keyPath_;
};

}  // namespace pelorin
