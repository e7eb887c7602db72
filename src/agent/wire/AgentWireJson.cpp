/*
 * Converts between JSON text and the trees and values the record coders work on. When decoding,
 * parseBody feeds the text through PathTrackingBuilder into a tree, and the readers then check one
 * value each, carrying a coding path so that an error can name the place. When encoding, a
 * finished tree goes through dump, which refuses non-finite numbers before it writes. The end of
 * the file applies the same machinery to setting values and their descriptors, whose enumerations
 * are looked up in tables of names.
 */
#include "agent/wire/AgentWireJson.h"

#include "agent/wire/AgentPath.h"
#include "agent/wire/AgentWireMembers.h"

#include <cmath>
#include <limits>

namespace pelorin {

AgentDecodingError::AgentDecodingError(Kind kind, std::vector<std::string> codingPath, const std::string& description)
    : std::runtime_error(description), kind_(kind), codingPath_(std::move(codingPath)) {}

// Joins keys and list positions with dots: {"items", "2", "name"} gives "items.2.name", and an
// empty path gives an empty text.
std::string AgentDecodingError::joinedPath() const {
    std::string out;
    for (std::size_t i = 0; i < codingPath_.size(); ++i) {
        if (i) out += '.';
        out += codingPath_[i];
    }
    return out;
}

namespace wirejson {

// Works on a copy, so the caller can go on using its own path for the next member or element.
CodingPath appending(const CodingPath& path, std::string key) {
    CodingPath out = path;
    out.push_back(std::move(key));
    return out;
}

void throwTypeMismatch(const CodingPath& path) {
    throw AgentDecodingError(AgentDecodingError::Kind::typeMismatch, path, "The value has the wrong type.");
}
void throwValueNotFound(const CodingPath& path) {
    throw AgentDecodingError(AgentDecodingError::Kind::valueNotFound, path, "A value was expected but null was found.");
}
void throwKeyNotFound(const std::string& key) {
    throw AgentDecodingError(AgentDecodingError::Kind::keyNotFound, {key}, "No value is associated with key " + key + ".");
}
void throwDataCorrupted(const CodingPath& path, const std::string& description) {
    throw AgentDecodingError(AgentDecodingError::Kind::dataCorrupted, path, description);
}

namespace {

// Powers of two are exact as doubles, while the largest 64-bit integers are not and would round up
// to these values. The range checks therefore compare against them with >=.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

std::optional<std::int64_t> exactInt(const Json& j) {
    // This test comes first because the library's is_number_integer() is also true for unsigned
    // values, and reading a large one as signed would turn it negative.
    if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (j.is_number_integer()) return j.get<std::int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        // Accepts 3.0 as 3 and refuses 3.5. The lower bound -2^63 is itself a valid integer, but
        // 2^63 is one too many. The test must precede the cast, which is undefined for a value out
        // of range.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A value where one is needed: null is "not found", anything else that does
// not fit is the wrong type.
void requireType(bool fits, const Json& j, const CodingPath& path) {
    if (fits) return;
    if (j.is_null()) throwValueNotFound(path);
    throwTypeMismatch(path);
}

// Walks the whole tree, because the library would otherwise write a NaN or an infinity as null
// without complaint.
void checkFinite(const Json& j) {
    if (j.is_number_float()) {
        if (!std::isfinite(j.get<double>())) throw AgentEncodingError("A number that is not finite cannot be written as JSON.");
    } else if (j.is_structured()) {
        for (const auto& child : j) checkFinite(child);
    }
}

} // namespace

void requireObject(const Json& j, const CodingPath& path) { requireType(j.is_object(), j, path); }

std::string readString(const Json& j, const CodingPath& path) {
    requireType(j.is_string(), j, path);
    return j.get<std::string>();
}

bool readBool(const Json& j, const CodingPath& path) {
    requireType(j.is_boolean(), j, path);
    return j.get<bool>();
}

std::int64_t readInt(const Json& j, const CodingPath& path) {
    requireType(j.is_number(), j, path);
    // A number of the wrong size or with a fraction is dataCorrupted, whereas a value that is no
    // number at all was a typeMismatch above.
    auto v = exactInt(j);
    if (!v) throwDataCorrupted(path, "The number does not fit a whole number of 64 bits.");
    return *v;
}

std::uint64_t readUInt(const Json& j, const CodingPath& path) {
    requireType(j.is_number(), j, path);
    // Taken directly rather than through exactInt, which would refuse the upper half of the
    // unsigned range.
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if (v < 0) throwDataCorrupted(path, "The number does not fit an unsigned whole number of 64 bits.");
        return static_cast<std::uint64_t>(v);
    }
    // An integer literal too large for 64 bits arrives here as a double: 18446744073709551616
    // becomes 2^64 and is refused.
    double d = j.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= kTwoTo64)
        throwDataCorrupted(path, "The number does not fit an unsigned whole number of 64 bits.");
    return static_cast<std::uint64_t>(d);
}

double readDouble(const Json& j, const CodingPath& path) {
    requireType(j.is_number(), j, path);
    // Integers are accepted too and converted; beyond 2^53 the result may be rounded.
    return j.get<double>();
}

AgentSettingValue readSettingValue(const Json& j, const CodingPath& path) {
    // Null is a value of its own here, unlike in the other readers, which raise valueNotFound for
    // it.
    if (j.is_null()) return AgentSettingValue::absent();
    if (j.is_array()) {
        std::vector<std::string> items;
        for (const auto& e : j) {
            // A list holds texts only. The error carries the path of the list, not the position of
            // the element.
            if (!e.is_string()) throwDataCorrupted(path, kAgentSettingValueReadFailure);
            items.push_back(e.get<std::string>());
        }
        return AgentSettingValue::list(std::move(items));
    }
    if (j.is_boolean()) return AgentSettingValue::boolean(j.get<bool>());
    if (j.is_number()) {
        // A whole number becomes an integer however it was written, so 2.0 reads as integer 2. A
        // fraction, or a number outside the signed 64-bit range, falls through to decimal.
        if (auto i = exactInt(j)) return AgentSettingValue::integer(*i);
        return AgentSettingValue::decimal(j.get<double>());
    }
    if (j.is_string()) return AgentSettingValue::text(j.get<std::string>());
    throwDataCorrupted(path, kAgentSettingValueReadFailure);
}

std::string readPath(const Json& j, const CodingPath& path) {
    std::string text = readString(j, path);
    if (!AgentPath::isUsable(text)) throwDataCorrupted(path, "A path cannot hold a NUL character.");
    return text;
}

Json settingValueToJson(const AgentSettingValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, AgentSettingValue::Absent>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, double>) {
                if (!std::isfinite(v)) throw AgentEncodingError("A setting value that is not finite cannot be written.");
                return v;
            } else {
                return v;
            }
        },
        value.storage());
}

ObjectReader::ObjectReader(const Json& j, CodingPath path) : object_(j), path_(std::move(path)) {
    // Uses path_ because the parameter has been moved from. The reader keeps a reference to the
    // JSON value, which must outlive it.
    requireType(j.is_object(), j, path_);
}

// Treats a missing key and a null alike. The pointer returned points into the object read, not to
// a copy.
const Json* ObjectReader::find(const char* key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

namespace {

// Builds the document like the library's own parser and, when parsing stops,
// knows the key path of the value it stopped at, so that a number out of
// range is reported at its member rather than as the library's message.
class PathTrackingBuilder {
public:
    // No request nests anywhere near this deep; a deeper body is refused
    // before it is built.
    static constexpr std::size_t kMaxDepth = 512;

    explicit PathTrackingBuilder(Json& root) : root_(root) {}

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool v) { return put(v) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return put(v) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v) != nullptr; }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v) != nullptr; }
    bool string(Json::string_t& v) { return put(std::move(v)) != nullptr; }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))) != nullptr; }
    bool start_object(std::size_t) {
        if (tooDeep()) return false;
        // put() runs before the frame is pushed, so the new object is attached to the container
        // that encloses it. The frame then points to the object in its final place in the tree.
        frames_.push_back(Frame{put(Json::object()), {}});
        return true;
    }
    bool key(Json::string_t& k) {
        // The key stays in the frame until the next one arrives, so it serves both put() and the
        // failure path.
        frames_.back().key = k;
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (tooDeep()) return false;
        frames_.push_back(Frame{put(Json::array()), {}});
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
        failed_ = true;
        // The library uses id 406 for a number too large for a double, such as 1e999.
        numberOutOfRange_ = error.id == 406;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            if (f.container->is_object()) {
                failurePath_.push_back(f.key);
            } else {
                // An open child is the array's last element; the value being
                // read would be the next one.
                std::size_t size = f.container->size();
                // For {"items":[{"n":1e999}]} the array already holds the open object, so its
                // index is 1 - 1 = 0 and the path is items, 0, n. For {"a":[1,2,1e999]} the
                // failing number is not yet stored, so the size, 2, is its index.
                failurePath_.push_back(std::to_string(i + 1 < frames_.size() ? size - 1 : size));
            }
        }
        return false;
    }

    bool failed() const { return failed_; }
    bool nestedTooDeeply() const { return nestedTooDeeply_; }
    bool numberOutOfRange() const { return numberOutOfRange_; }
    const CodingPath& failurePath() const { return failurePath_; }

private:
    struct Frame {
        Json* container;
        std::string key;
    };

    bool tooDeep() {
        // With 512 containers open, the 513th is refused. Returning false from a start handler
        // ends the parse without a call to parse_error, so the flags have to be set here.
        if (frames_.size() < kMaxDepth) return false;
        failed_ = nestedTooDeeply_ = true;
        return true;
    }

    // Stores a value in the innermost open container, or as the root, and returns its address.
    // Those addresses stay valid in frames_ because only the innermost container grows: an outer
    // one, whose growth could move its children, gains nothing until the inner ones are closed.
    Json* put(Json value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *frames_.back().container;
        if (container.is_object()) {
            // A repeated key finds its existing slot, so the later value replaces the earlier one.
            Json& slot = container[frames_.back().key];
            slot = std::move(value);
            return &slot;
        }
        container.push_back(std::move(value));
        return &container.back();
    }

    Json& root_;
    std::vector<Frame> frames_;
    bool failed_ = false;
    bool numberOutOfRange_ = false;
    bool nestedTooDeeply_ = false;
    CodingPath failurePath_;
};

} // namespace

Json parseBody(std::string_view text) {
    Json root;
    PathTrackingBuilder builder(root);
    bool parsed = false;
    try {
        // The library's default strict mode also rejects text left over after the first complete
        // value; an empty body is a parse error.
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception&) {
        parsed = false;
    }
    if (parsed && !builder.failed()) return root;
    // Tested before the general message, since this stop is a limit of the builder and the text
    // may be valid JSON.
    if (builder.nestedTooDeeply())
        throwDataCorrupted({}, "The body nests arrays or objects more than " +
                                   std::to_string(PathTrackingBuilder::kMaxDepth) + " levels deep.");
    // A body that is just one oversized number has no member to name, so its path is empty and it
    // gets the general message below.
    if (builder.numberOutOfRange() && !builder.failurePath().empty())
        throwDataCorrupted(builder.failurePath(), "The number is out of range.");
    throwDataCorrupted({}, "The given data was not valid JSON.");
}

std::string dump(const Json& j) {
    checkFinite(j);
    // Bytes that are not valid UTF-8 are written as the replacement character instead of raising
    // an exception.
    std::string raw = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(raw.size() + 8);
    for (char c : raw) {
        // A slash can occur only inside texts and keys in JSON output, so replacing it everywhere
        // is correct: "a/b" becomes "a\/b", which parsers read back as a/b.
        if (c == '/') out += "\\/";
        else out += c;
    }
    return out;
}

} // namespace wirejson

// ---- setting values and descriptors ----

namespace {
// The position of each name is the numeric value of its enumerator, in this table and the two
// below. Reordering or inserting on one side alone would change the meaning of values sent and
// received.
constexpr std::string_view kValueTypeRaw[] = {"boolean", "integer", "decimal", "text",
                                               "date",    "binary",  "stringList", "unsupported"};
constexpr std::string_view kScopeRaw[] = {"project", "language", "group", "namedRow", "file"};
constexpr std::string_view kPropagationRaw[] = {"projectOnly", "copiedToExistingFiles", "newFilesOnly"};

// Matches the exact text, including case, and casts the index found: "group" is at index 2 in
// kScopeRaw and gives the scope with value 2. An unknown name gives nothing, which enumReader
// turns into dataCorrupted.
template <class E, std::size_t N>
std::optional<E> fromRawTable(const std::string_view (&table)[N], std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}
} // namespace

// The index is not checked, so the value must be one of the declared enumerators; the same holds
// for the next two.
std::string_view rawValue(AgentSettingValueType v) { return kValueTypeRaw[static_cast<int>(v)]; }
std::string_view rawValue(AgentSettingScope v) { return kScopeRaw[static_cast<int>(v)]; }
std::string_view rawValue(AgentSettingPropagation v) { return kPropagationRaw[static_cast<int>(v)]; }
std::optional<AgentSettingValueType> agentSettingValueTypeFromRaw(std::string_view raw) {
    return fromRawTable<AgentSettingValueType>(kValueTypeRaw, raw);
}
std::optional<AgentSettingScope> agentSettingScopeFromRaw(std::string_view raw) {
    return fromRawTable<AgentSettingScope>(kScopeRaw, raw);
}
std::optional<AgentSettingPropagation> agentSettingPropagationFromRaw(std::string_view raw) {
    return fromRawTable<AgentSettingPropagation>(kPropagationRaw, raw);
}

using namespace wirejson;

namespace {
// The list order is the order of the keys written. The three enumerations need rawEnum with their
// parser, because the type alone would select the coding for records.
auto membersOf(const AgentSettingDescriptor*) {
    using R = AgentSettingDescriptor;
    return std::tuple{required("name", &R::name),
                      required("scope", &R::scope, rawEnum(agentSettingScopeFromRaw)),
                      optional("language", &R::language),
                      optional("group", &R::group),
                      optional("rowIdentityName", &R::rowIdentityName),
                      required("valueType", &R::valueType, rawEnum(agentSettingValueTypeFromRaw)),
                      required("propagation", &R::propagation, rawEnum(agentSettingPropagationFromRaw)),
                      required("isOptional", &R::isOptional)};
}
} // namespace

// A setting value is a bare JSON value rather than an object with members, so it names its coding
// directly instead of using a member list.
PELORIN_WIRE_CODING(AgentSettingValue, SettingValueCoding{})
PELORIN_WIRE_CODING(AgentSettingValueMap, DefaultCoding<AgentSettingValueMap>{})
PELORIN_WIRE_RECORD(AgentSettingDescriptor)
PELORIN_WIRE_CODING(AgentSettingDescriptorList, DefaultCoding<AgentSettingDescriptorList>{})

} // namespace pelorin
