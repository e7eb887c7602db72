/*
 * Converts between pelorin::Value trees and libplist node trees, and from there to bytes and
 * files. Reading goes from AtomicFile through parsePlist to fromPlist, which copies everything out
 * of the nodes; writing goes through toPlist and writePlist to AtomicFile. Both converters call
 * themselves for nested arrays and dictionaries. libplist hands out C memory, so a finished node
 * tree goes to a PlistPtr and output buffers are released with the matching free function.
 * Failures come back as an empty or false result with a message.
 */
#include "platform/Plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/AtomicFile.h"

namespace pelorin {

namespace {

// Freeing the root frees the whole tree below it, so one owner per tree is enough, and items must
// not get owners of their own.
struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist 2.2 keeps dates as whole seconds in an int32 plus microseconds.
bool dateFits(double seconds) {
    // The upper bound is one past the largest int32 and excluded, because toPlist rounds down:
    // 2147483647.5 still has 2147483647 whole seconds. Not-a-number and infinities are refused,
    // since converting them to an integer is undefined.
    return std::isfinite(seconds) && seconds >= std::numeric_limits<std::int32_t>::min() &&
           seconds < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

// The result holds copies, so the tree can be freed afterwards. A node of a kind not listed
// becomes a null Value.
Value fromPlist(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Stored as 64 bits; negative integers come back two's complement.
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        // This pointer leads into the node and must not be freed; plist_get_string_val instead
        // hands out a copy that has to be.
        const char* p = plist_get_string_ptr(node, &length);
        if (p) return Value(std::string(p, static_cast<std::size_t>(length)));
        char* s = nullptr;
        plist_get_string_val(node, &s);
        std::string out = s ? s : "";
        std::free(s);
        return Value(out);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        return Value(p ? Bytes(bytes, bytes + length) : Bytes());
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{static_cast<double>(sec) + static_cast<double>(usec) / 1e6});
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        // Keyed archives spell a reference as {"CF$UID": n}.
        return Value(Value::Dictionary{{"CF$UID", Value(static_cast<std::int64_t>(u))}});
    }
    case PLIST_ARRAY: {
        Value::Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) array.push_back(fromPlist(plist_array_get_item(node, i)));
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Value::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end of the dictionary.
            if (!item) {
                std::free(key);
                break;
            }
            dict[key ? key : ""] = fromPlist(item);
            // libplist allocates a key string for each entry, so it is freed once the map has its
            // own copy.
            std::free(key);
        }
        std::free(it);
        return Value(std::move(dict));
    }
    default:
        return Value();
    }
}

// Returns a node owned by the caller, or null with error filled in. The path grows on the way down
// so that a failure can be located: item 1 of the array under list is reported as list[1], and a
// key below it as list[1].name.
plist_t toPlist(const Value& v, const std::string& path, std::string& error) {
    switch (v.kind()) {
    case Value::Kind::Null:
        error = "a property list cannot hold null" + (path.empty() ? std::string() : " (at " + path + ")");
        return nullptr;
    case Value::Kind::Bool: return plist_new_bool(*v.boolPtr() ? 1 : 0);
    // The signed value travels as its 64-bit pattern: -17 goes in as 2^64 - 17, and the cast in
    // fromPlist turns it back into -17.
    case Value::Kind::Integer: return plist_new_uint(static_cast<uint64_t>(*v.integerPtr()));
    case Value::Kind::Real: return plist_new_real(*v.realPtr());
    case Value::Kind::String: return plist_new_string(v.stringPtr()->c_str());
    case Value::Kind::Data: {
        const Bytes& b = *v.dataPtr();
        return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case Value::Kind::Date: {
        double s = v.datePtr()->secondsSinceReferenceDate;
        if (!dateFits(s)) {
            error = "a date is out of the property list range" +
                    (path.empty() ? std::string() : " (at " + path + ")");
            return nullptr;
        }
        // Rounding down keeps the microseconds from going negative: -1.25 becomes -2 seconds and
        // 750000 microseconds.
        double whole = std::floor(s);
        int32_t usec = static_cast<int32_t>(std::llround((s - whole) * 1e6));
        int32_t sec = static_cast<int32_t>(whole);
        // Rounding the fraction can reach a full second: 4.9999997 gives 4 and 1000000, which is
        // carried over to 5 and 0.
        if (usec >= 1000000) {
            usec -= 1000000;
            sec += 1;
        }
        return plist_new_date(sec, usec);
    }
    case Value::Kind::Array: {
        plist_t array = plist_new_array();
        std::size_t i = 0;
        for (const Value& e : *v.arrayPtr()) {
            plist_t item = toPlist(e, path + "[" + std::to_string(i++) + "]", error);
            if (!item) {
                // Items appended so far belong to the array and are freed with it.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, item);
        }
        return array;
    }
    case Value::Kind::Dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, e] : *v.dictionaryPtr()) {
            std::string itemPath = path;
            if (!itemPath.empty()) itemPath += '.';
            itemPath += key;
            plist_t item = toPlist(e, itemPath, error);
            if (!item) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, key.c_str(), item);
        }
        return dict;
    }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> parsePlist(std::string_view bytes, std::string* error, PlistFormat* format) {
    // libplist takes a 32-bit length, so larger input is refused before the cast below could cut
    // it short.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = bytes.empty() ? "the property list is empty" : "the property list is too large";
        return std::nullopt;
    }
    plist_t root = nullptr;
    auto length = static_cast<uint32_t>(bytes.size());
    plist_from_memory(bytes.data(), length, &root);
    if (!root) {
        if (error) *error = "the data is not a valid property list";
        return std::nullopt;
    }
    PlistPtr owner(root);
    // Set on success alone, so the caller's variable keeps its value after a failure.
    if (format) *format = plist_is_binary(bytes.data(), length) ? PlistFormat::Binary : PlistFormat::Xml;
    return fromPlist(root);
}

std::optional<std::string> writePlist(const Value& value, PlistFormat format, std::string* error) {
    std::string message;
    plist_t root = toPlist(value, "", message);
    if (!root) {
        if (error) *error = message;
        return std::nullopt;
    }
    PlistPtr owner(root);
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::Binary) plist_to_bin(root, &out, &length);
    else plist_to_xml(root, &out, &length);
    if (!out) {
        if (error) *error = "the property list could not be written";
        return std::nullopt;
    }
    // Copied by length, since binary output may contain zero bytes, and before the buffer is
    // freed.
    std::string result(out, length);
    if (format == PlistFormat::Binary) plist_to_bin_free(out);
    else plist_to_xml_free(out);
    return result;
}

std::optional<Value> readPlistFile(const std::filesystem::path& path, std::string* error) {
    auto bytes = AtomicFile::read(path, error);
    if (!bytes) return std::nullopt;
    std::string message;
    // The message is gathered apart so that the file name can be put in front of it.
    auto value = parsePlist(*bytes, &message);
    if (!value && error) *error = "\"" + path.string() + "\": " + message;
    return value;
}

bool writePlistFile(const std::filesystem::path& path, const Value& value, PlistFormat format,
                    std::string* error) {
    // Serialising comes first, so a value that cannot be written leaves the file on disk
    // untouched.
    auto bytes = writePlist(value, format, error);
    if (!bytes) return false;
    return AtomicFile::write(path, *bytes, error);
}

}  // namespace pelorin
