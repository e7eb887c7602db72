/*
 * Turns JSON text into a Value tree and back, and checks text without building a tree. Parsing is
 * driven by the JSON library's events: a handler receives them in document order and stops the
 * parse by returning false, after which the byte offset of the error is turned into a line and
 * column. The building handler keeps a stack of open containers, which serves both to find the
 * place for the next value and to spell the key path of an error. Writing first copies the Value
 * into the library's own tree and then dumps that.
 */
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

// With base "a" and index 2 the path is "a[2]"; with an empty base, as in a top-level array, it is
// "[2]".
std::string indexPath(const std::string& base, std::size_t index) {
    return base + "[" + std::to_string(index) + "]";
}

std::string memberPath(const std::string& base, std::string_view key) {
    // At the top level no dot is put in front, so the first key gives "a" and not ".a".
    if (base.empty()) return std::string(key);
    return base + "." + std::string(key);
}

// The parser's message without its "[json.exception.parse_error.101] "
// prefix.
std::string withoutExceptionPrefix(std::string what) {
    // Only a message that starts with the prefix is cut, and it is cut after the first "] "; any
    // other text comes back unchanged.
    if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        what = what.substr(close + 2);
    return what;
}

// Fills in the line and column of the error at `error.offset`.
void placeError(std::string_view text, JsonError& error) {
    // Empty text has no character to point at, so line and column keep the values they had, 0 in a
    // fresh JsonError.
    if (text.empty()) return;
    std::size_t at = std::min(error.offset, text.size() - 1);
    while (at > 0 && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) --at;
    const std::string_view before = text.substr(0, at);
    error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    // Columns count bytes from the start of the line, from 1. With the newline at offset 7 and the
    // error at 9, the line starts at 8 and the column is 2.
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
    bool nestedTooDeeply = false;

    bool null() override { return put(Value()); }
    bool boolean(bool v) override { return put(Value(v)); }
    bool number_integer(number_integer_t v) override { return put(Value(static_cast<std::int64_t>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        // Values up to 9223372036854775807 stay integers. Larger ones would turn negative in the
        // cast, so they become doubles and may be rounded: 18446744073709551615 is kept as 2 to
        // the power 64.
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return put(Value(static_cast<std::int64_t>(v)));
        return put(Value(static_cast<double>(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(v)); }
    bool string(string_t& v) override { return put(Value(std::move(v))); }
    bool binary(binary_t& v) override { return put(Value(Bytes(v.begin(), v.end()))); }

    bool start_object(std::size_t) override {
        if (tooDeep()) return false;
        // The slot's address stays valid while the frame is open, because the parent container
        // gets no new element until this one has ended.
        Value* slot = slotForNext();
        *slot = Value(Value::Dictionary{});
        frames_.push_back(Frame{slot, false, {}, 0, false});
        return true;
    }
    bool key(string_t& k) override {
        // The key is held in the frame until its value arrives, so an error in that value can name
        // it.
        frames_.back().key = std::move(k);
        frames_.back().hasKey = true;
        return true;
    }
    bool end_object() override {
        // The finished container's own frame goes first, so that advance() moves its parent on to
        // the next element or member.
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
        // The parser counts the characters it has read, so the last one read lies one before that
        // position. Position 0 would wrap around.
        errorOffset = position > 0 ? position - 1 : 0;
        errorPath = currentPath();
        errorMessage = withoutExceptionPrefix(ex.what());
        return false;
    }

private:
    // One open array or object. Arrays use `index`, the position of the element being read;
    // objects use `key`, which counts only while `hasKey` is set.
    struct Frame {
        Value* container;
        bool isArray;
        std::string key;
        std::size_t index;
        bool hasKey;
    };
    std::vector<Frame> frames_;

    bool tooDeep() {
        // Called before a container is opened: with 512 frames open, the 513th is refused. The
        // path is taken here because the parser sends no parse_error when a handler stops it.
        if (frames_.size() < kMaxDepth) return false;
        errorPath = currentPath();
        errorMessage = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        nestedTooDeeply = true;
        return true;
    }

    // Joins the frames from the outside in. An object that is between members has no current key
    // and adds nothing to the path.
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
            // A null element is appended first and then filled in by the caller.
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
        // Moves on only after the value is stored, so the path keeps naming this value until it is
        // complete.
        advance();
        return true;
    }
};

// The offset of the bracket that opens the level past `depth`: the parser
// does not say where it was when a handler stops it.
std::size_t offsetPastDepth(std::string_view text, std::size_t depth) {
    // Counts brackets the way the parser did, leaving out those inside strings. With depth 512 it
    // returns the offset of the bracket that raises the level to 513.
    std::size_t level = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++level > depth) return i;
        } else if ((c == ']' || c == '}') && level > 0) {
            --level;
        }
    }
    return 0;
}

// A key path short enough to quote in a message.
std::string shortenedPath(const std::string& path) {
    constexpr std::size_t kLongest = 80;
    if (path.size() <= kLongest) return path;
    // The cut steps back to the start of a character. If a two-byte character fills bytes 79 and
    // 80, byte 80 is a continuation byte, so the cut moves to 79 and the whole character goes.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
    return path.substr(0, cut) + "\u2026";
}

json toJson(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.boolPtr();
    case Value::Kind::Integer: return *v.integerPtr();
    case Value::Kind::Real: {
        double d = *v.realPtr();
        // JSON has no notation for infinity or NaN.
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
        // The library's object type is ordered by key, which is what makes the written keys come
        // out sorted.
        for (const auto& [k, e] : *v.dictionaryPtr()) o[k] = toJson(e);
        return o;
    }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> parseJson(std::string_view text, JsonError* error) {
    ValueBuilder builder;
    // The last argument makes the parse strict: anything but blanks after the first value is an
    // error.
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok) {
        if (error) {
            error->keyPath = builder.errorPath;
            // When the depth limit stops the parse, errorOffset was never set, so the place is
            // found by scanning the text again.
            error->offset = builder.nestedTooDeeply ? offsetPastDepth(text, ValueBuilder::kMaxDepth)
                                                    : builder.errorOffset;
            error->message = builder.errorPath.empty()
                                 ? builder.errorMessage
                                 : shortenedPath(builder.errorPath) + ": " + builder.errorMessage;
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
    // The key path in this error stays empty, as no stack is kept. There is no depth limit either:
    // well-formed text nested 600 deep passes here though parseJson refuses it.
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
    // Without an error to fill in, the library's own check gives the same yes or no.
    if (!error) return json::accept(text.begin(), text.end());
    SyntaxChecker checker;
    if (json::sax_parse(text.begin(), text.end(), &checker, json::input_format_t::json, true)) return true;
    *error = std::move(checker.error);
    placeError(text, *error);
    return false;
}

std::string writeJson(const Value& value, const JsonWriteOptions& options) {
    json j = toJson(value);
    // An indent of -1 gives the compact form on one line. The replace handler puts U+FFFD in place
    // of invalid UTF-8, where the default handler would throw.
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

}  // namespace pelorin
