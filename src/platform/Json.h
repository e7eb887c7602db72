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

}  // namespace pelorin
