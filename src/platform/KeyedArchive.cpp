/*
 * Converts predicates to and from keyed archives, as bytes or as Base64 text. Writing goes through
 * three forms: the encoder turns the predicate into a flat list of numbered objects, that list
 * becomes a property-list tree, and the binary writer numbers the tree's nodes once more and lays
 * them out as bytes. Reading goes the other way, from binary or XML into the same tree, which the
 * decoder then follows reference by reference. Both readers limit size and depth, and the decoder
 * also stops on cycles. Failures travel as an empty result, with the first reason found kept as
 * the message.
 */
#include "platform/KeyedArchive.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <plist/plist.h>

#include "platform/Base64.h"
#include "platform/Utf8.h"

// How a predicate is laid out in the archive. Every object is a dictionary
// in "$objects" with "$class" pointing (UID) at a class description
// {"$classname": name, "$classes": [name, superclasses..., "NSObject"]};
// strings and numbers passed as objects are plain property-list values in
// "$objects", referenced by UID; a nil object is UID 0 ("$null"). Integers
// and Booleans written as scalars sit directly in the object's dictionary.
//
//   NSTruePredicate / NSFalsePredicate   (NSPredicate)          no fields
//   NSCompoundPredicate                  (NSPredicate)
//       NSCompoundPredicateType  integer  0 NOT, 1 AND, 2 OR
//       NSSubpredicates          UID -> NSArray {"NS.objects": [UID...]}
//   NSComparisonPredicate                (NSPredicate)
//       NSLeftExpression, NSRightExpression   UID -> expression
//       NSPredicateOperator                   UID -> operator
//   Operators (all with NSOperatorType integer and NSModifier integer 0):
//       <, <=, >, >=   NSComparisonPredicateOperator  NSVariant (= type), NSOptions
//       ==, !=         NSEqualityPredicateOperator    NSNegate (Boolean), NSOptions
//       MATCHES        NSMatchingPredicateOperator    NSFlags   (NSStringPredicateOperator)
//       LIKE           NSLikePredicateOperator        NSFlags   (NSStringPredicateOperator)
//       BEGINSWITH,    NSSubstringPredicateOperator   NSFlags, NSPosition 0 / 1
//       ENDSWITH                                                (NSStringPredicateOperator)
//       CONTAINS       NSInPredicateOperator          NSFlags
//     NSOptions / NSFlags hold the option bits: 1 [c], 2 [d].
//   Expressions (all with NSExpressionType integer):
//       NSConstantValueExpression  (0)  NSConstantValue  UID -> string / number / $null
//       NSSelfExpression           (1)  no fields
//       NSKeyPathExpression        (3)  (NSFunctionExpression) NSOperand UID -> NSSelfExpression,
//                                       NSSelectorName UID -> "valueForKey:" (or
//                                       "valueForKeyPath:" for a dotted path),
//                                       NSArguments UID -> NSArray [NSKeyPathSpecifierExpression]
//       NSKeyPathSpecifierExpression (10) NSKeyPath UID -> string
//
// The binary property list is written and read here ("bplist00"); XML
// property lists are read through libplist after a nesting check.

namespace pelorin {

namespace {

// Limits for input from elsewhere.
constexpr std::size_t kMaxArchiveBytes = 1 << 20;
constexpr int kMaxPlistDepth = 16;        // archives nest 4 levels
constexpr std::size_t kMaxPlistNodes = 200000;
// The encoder counts nested predicates against this; the decoder counts every predicate, operator,
// expression and key path part it has open.
constexpr int kMaxObjectDepth = 200;      // objects being decoded at once
// Cycle detection alone does not bound the work, since an object may be named many times without
// containing itself. Twenty levels of compounds that each name the next one twice would take over
// a million visits; this count stops them.
constexpr std::size_t kMaxDecodeSteps = 50000;

// ---------------------------------------------------------------------------
// Property-list tree with UIDs

struct Node {
    // `type` says which of the fields below holds the value; the others keep their defaults. A
    // Date keeps its number in `real`, and a Uid has a field of its own because it is a reference
    // and is encoded differently from an integer.
    enum class Type { Null, Bool, Integer, Real, Date, Data, String, Uid, Array, Dict };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t uid = 0;
    double real = 0;
    std::string text;  // String (UTF-8) or Data (bytes)
    std::vector<Node> items;
    // A dictionary's key and value. Not a std::pair: a pair needs its
    // members complete where it is named, and Node is not complete here.
    struct Entry;
    std::vector<Entry> entries;

    static Node makeString(std::string s);
    static Node makeInteger(std::int64_t v);
    static Node makeReal(double v);
    static Node makeBool(bool v);
    static Node makeUid(std::uint64_t v);
    static Node makeArray();
    static Node makeDict();

    void set(std::string key, Node value);
    const Node* find(std::string_view key) const;
};

struct Node::Entry {
    Entry(std::string key, Node value) : first(std::move(key)), second(std::move(value)) {}
    std::string first;
    Node second;
};

Node Node::makeString(std::string s) {
    Node n;
    n.type = Type::String;
    n.text = std::move(s);
    return n;
}

Node Node::makeInteger(std::int64_t v) {
    Node n;
    n.type = Type::Integer;
    n.integer = v;
    return n;
}

Node Node::makeReal(double v) {
    Node n;
    n.type = Type::Real;
    n.real = v;
    return n;
}

Node Node::makeBool(bool v) {
    Node n;
    n.type = Type::Bool;
    n.boolean = v;
    return n;
}

Node Node::makeUid(std::uint64_t v) {
    Node n;
    n.type = Type::Uid;
    n.uid = v;
    return n;
}

Node Node::makeArray() {
    Node n;
    n.type = Type::Array;
    return n;
}

Node Node::makeDict() {
    Node n;
    n.type = Type::Dict;
    return n;
}

// Appends without looking for an existing key, so the caller must not set the same key twice.
void Node::set(std::string key, Node value) { entries.emplace_back(std::move(key), std::move(value)); }

const Node* Node::find(std::string_view key) const {
    // Asking a node that is not a dictionary gives nullptr, the same as a missing key, so callers
    // need no type check before looking up a field. If a key occurs twice, the first entry is
    // found.
    if (type != Type::Dict) return nullptr;
    for (const auto& [k, v] : entries) {
        if (k == key) return &v;
    }
    return nullptr;
}

// UTF-8 to UTF-16 code units; invalid sequences become U+FFFD.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Replacement character and length 1 are the starting assumption. Whatever fails below
        // leaves `cp` as it is and puts the length back to 1, so decoding goes on with the very
        // next byte.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
            // The first byte's leading bits tell the length: 110 begins two bytes, 1110 three and
            // 11110 four.
            len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
            if (i + len <= s.size()) {
                std::uint32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
                bool ok = true;
                for (std::size_t k = 1; k < len; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc >> 6) != 0x2) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (cc & 0x3F);
                }
                // The smallest code point that needs each length, indexed by the length. The bytes
                // C0 AF decode to 0x2F, which is below 0x80, so this overlong form is rejected and
                // yields two replacement characters, one for each byte.
                static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && v >= minimum[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                } else {
                    len = 1;
                }
            } else {
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points past 0xFFFF take two units. For U+1F600 the rest is 0xF600; its upper
            // bits give 0xD83D and its lower ten bits 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Binary property list reader ("bplist00"), checked at every step.

class BinaryPlistReader {
public:
    // Keeps a view only, so the bytes must outlive the reader.
    explicit BinaryPlistReader(std::string_view data) : d_(data) {}

    bool read(Node& out, std::string& error) {
        // The smallest input worth looking at has the 8-byte header and the 32-byte trailer.
        if (d_.size() < 8 + 32 || d_.substr(0, 8) != "bplist00") {
            error = "not a binary property list";
            return false;
        }
        std::size_t t = d_.size() - 32;
        // In the trailer, byte 6 is the width of an offset and byte 7 the width of an object
        // reference. Three big-endian 8-byte numbers follow: the object count, the top object and
        // the position of the offset table.
        offsetSize_ = byte(t + 6);
        refSize_ = byte(t + 7);
        std::uint64_t numObjects = be(t + 8, 8);
        std::uint64_t top = be(t + 16, 8);
        std::uint64_t table = be(t + 24, 8);
        end_ = t;
        // After these checks every index below numObjects has its table entry in front of the
        // trailer. The count is compared with a quotient because the product of count and width
        // could overflow.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 ||
            numObjects == 0 || top >= numObjects || table < 8 || table >= end_ ||
            numObjects > (end_ - table) / offsetSize_) {
            error = "damaged binary property list (trailer)";
            return false;
        }
        numObjects_ = numObjects;
        table_ = static_cast<std::size_t>(table);
        if (!object(top, 0, out)) {
            error = error_.empty() ? "damaged binary property list" : error_;
            return false;
        }
        return true;
    }

private:
    std::uint8_t byte(std::size_t pos) const { return static_cast<std::uint8_t>(d_[pos]); }

    std::uint64_t be(std::size_t pos, std::size_t n) const {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < n; ++k) v = (v << 8) | byte(pos + k);
        return v;
    }

    bool fail(const char* why) {
        // The first reason is kept. Callers further up may fail again with a more general one,
        // which is then ignored.
        if (error_.empty()) error_ = why;
        return false;
    }

    // Objects lie between the header and the offset table.
    bool have(std::size_t pos, std::uint64_t n) const {
        // Comparing with the space that remains avoids adding `n` to `pos`, which could wrap
        // around for a huge length read from the input.
        return pos <= table_ && n <= table_ - pos;
    }

    bool length(std::size_t& pos, std::uint8_t low, std::uint64_t& len) {
        // A low nibble up to 14 is the length itself; 15 says that an integer object with the
        // length follows. The bytes 5F 11 01 2C announce a string of 300 characters: 11 means two
        // bytes, and 0x012C is 300. `pos` is left at the first byte of the content.
        if (low != 0xF) {
            len = low;
            return true;
        }
        if (!have(pos, 1)) return fail("truncated length");
        std::uint8_t marker = byte(pos++);
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail("bad length");
        std::size_t n = std::size_t(1) << (marker & 0x0F);
        if (!have(pos, n)) return fail("truncated length");
        len = be(pos, n);
        pos += n;
        return true;
    }

    bool object(std::uint64_t index, int depth, Node& out) {
        // The depth limit also ends a container that refers to itself, since each round goes one
        // level deeper. The node count rises with every visit, so an object that is shared by many
        // references is counted, and copied, once for each of them.
        if (depth > kMaxPlistDepth) return fail("property list nested too deeply");
        if (++nodes_ > kMaxPlistNodes) return fail("property list too large");
        if (index >= numObjects_) return fail("object reference out of range");
        // The index leads to an entry in the offset table, and that entry to the object. The
        // offset must fall between the header and the table.
        std::uint64_t offset = be(table_ + static_cast<std::size_t>(index) * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= table_) return fail("object offset out of range");
        std::size_t pos = static_cast<std::size_t>(offset);
        std::uint8_t marker = byte(pos++);
        std::uint8_t high = marker >> 4, low = marker & 0x0F;
        switch (high) {
        case 0x0:
            if (marker == 0x00) {
                out.type = Node::Type::Null;
                return true;
            }
            if (marker == 0x08 || marker == 0x09) {
                out = Node::makeBool(marker == 0x09);
                return true;
            }
            return fail("unknown object marker");
        case 0x1: {
            if (low > 4) return fail("bad integer size");
            std::size_t n = std::size_t(1) << low;
            if (!have(pos, n)) return fail("truncated integer");
            // Of the 16 bytes only the lower eight are used; the upper eight must be all zeros or
            // all ones, as they are when they merely extend the sign.
            if (n == 16) {
                // 128-bit integers: accept those that fit in 64 bits.
                if (be(pos, 8) != 0 && be(pos, 8) != ~std::uint64_t(0)) return fail("integer too large");
                pos += 8;
                n = 8;
            }
            std::uint64_t v = be(pos, n);
            // Integers of 1, 2 and 4 bytes are unsigned, so 10 FF is 255. Eight bytes are two's
            // complement, so eight times FF is -1.
            out = Node::makeInteger(static_cast<std::int64_t>(v));
            return true;
        }
        case 0x2:
        case 0x3: {
            bool date = high == 0x3;
            // A date has exactly one form, marker 0x33 with eight bytes; a real may have four or
            // eight.
            if (date ? marker != 0x33 : (low != 2 && low != 3)) return fail("bad real size");
            std::size_t n = date ? 8 : std::size_t(1) << low;
            if (!have(pos, n)) return fail("truncated real");
            std::uint64_t bits = be(pos, n);
            double v;
            if (n == 4) {
                std::uint32_t b32 = static_cast<std::uint32_t>(bits);
                float f;
                std::memcpy(&f, &b32, 4);
                v = f;
            } else {
                std::memcpy(&v, &bits, 8);
            }
            out = Node::makeReal(v);
            // The date's number was stored as a real, so changing the type is all that is left to
            // do.
            if (date) out.type = Node::Type::Date;
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            std::uint64_t len = 0;
            if (!length(pos, low, len)) return false;
            // For UTF-16 strings the length counts units of two bytes.
            std::uint64_t bytes = high == 0x6 ? len * 2 : len;
            // The test of `len` comes first: for a huge length the doubled byte count above may
            // have wrapped around, and then the space check alone would say nothing.
            if (len > kMaxArchiveBytes || !have(pos, bytes)) return fail("truncated data or string");
            std::string_view raw = d_.substr(pos, static_cast<std::size_t>(bytes));
            out.type = high == 0x4 ? Node::Type::Data : Node::Type::String;
            if (high == 0x4) {
                out.text = std::string(raw);
            } else if (high == 0x5) {
                // Single-byte strings; bytes above 0x7F read as Latin-1.
                for (char c : raw) appendUtf8(out.text, static_cast<unsigned char>(c));
            } else {
                for (std::size_t k = 0; k < raw.size(); k += 2) {
                    std::uint32_t u = (static_cast<unsigned char>(raw[k]) << 8) |
                                      static_cast<unsigned char>(raw[k + 1]);
                    // A high unit followed by a low one makes a single code point: D83D DE00 gives
                    // 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra step of 2 and the
                    // loop's own pass over both units.
                    if (u >= 0xD800 && u <= 0xDBFF && k + 3 < raw.size()) {
                        std::uint32_t l = (static_cast<unsigned char>(raw[k + 2]) << 8) |
                                          static_cast<unsigned char>(raw[k + 3]);
                        if (l >= 0xDC00 && l <= 0xDFFF) {
                            appendUtf8(out.text, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                            k += 2;
                            continue;
                        }
                    }
                    // Half of a pair on its own is no character and has no UTF-8 form, so it is
                    // replaced.
                    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
                    appendUtf8(out.text, u);
                }
            }
            return true;
        }
        case 0x8: {
            // The low nibble holds the size minus one: marker 0x81 is followed by two bytes.
            std::size_t n = std::size_t(low) + 1;
            if (n > 8 || !have(pos, n)) return fail("bad UID");
            out = Node::makeUid(be(pos, n));
            return true;
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            std::uint64_t count = 0;
            if (!length(pos, low, count)) return false;
            std::uint64_t refs = high == 0xD ? 2 : 1;
            // Limiting the count first keeps the product small enough not to overflow: at most
            // 200000 times 2 times 8.
            if (count > kMaxPlistNodes || !have(pos, count * refs * refSize_)) {
                return fail("truncated collection");
            }
            if (high == 0xD) {
                out = Node::makeDict();
                out.entries.reserve(static_cast<std::size_t>(count));
                // All key references come first, then all value references in the same order. With
                // three entries and one-byte references, the keys are at 0 to 2 and the second
                // value is at 4.
                for (std::uint64_t k = 0; k < count; ++k) {
                    Node key, value;
                    if (!object(be(pos + k * refSize_, refSize_), depth + 1, key)) return false;
                    if (key.type != Node::Type::String) return fail("dictionary key is not a string");
                    if (!object(be(pos + (count + k) * refSize_, refSize_), depth + 1, value)) {
                        return false;
                    }
                    out.entries.emplace_back(std::move(key.text), std::move(value));
                }
            } else {
                out = Node::makeArray();
                out.items.reserve(static_cast<std::size_t>(count));
                for (std::uint64_t k = 0; k < count; ++k) {
                    Node item;
                    if (!object(be(pos + k * refSize_, refSize_), depth + 1, item)) return false;
                    out.items.push_back(std::move(item));
                }
            }
            return true;
        }
        default: return fail("unknown object marker");
        }
    }

    std::string_view d_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t numObjects_ = 0;
    // `table_` is where the offset table starts and so also where objects must end; `end_` is
    // where the trailer starts.
    std::size_t table_ = 0, end_ = 0;
    std::size_t nodes_ = 0;
    std::string error_;
};

// ---------------------------------------------------------------------------
// XML property lists, through libplist once the nesting is known to be small.

// The deepest nesting of <array> and <dict> elements; -1 when the text is
// not well formed enough to tell.
int xmlNesting(std::string_view s) {
    // Scans for tags only, without building anything. The text
    // `<dict><array><dict/></array></dict>` gives 2, because the self-closing element opens no
    // level.
    int depth = 0, deepest = 0;
    std::size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        // Comments and CDATA sections are skipped whole, so that tags quoted inside them are not
        // counted.
        if (s.substr(i, 4) == "<!--") {
            std::size_t e = s.find("-->", i + 4);
            if (e == std::string_view::npos) return -1;
            i = e + 3;
            continue;
        }
        if (s.substr(i, 9) == "<![CDATA[") {
            std::size_t e = s.find("]]>", i + 9);
            if (e == std::string_view::npos) return -1;
            i = e + 3;
            continue;
        }
        std::size_t e = s.find('>', i);
        if (e == std::string_view::npos) return -1;
        std::string_view tag = s.substr(i + 1, e - i - 1);
        bool closing = !tag.empty() && tag.front() == '/';
        bool selfClosing = !tag.empty() && tag.back() == '/';
        std::string_view name = tag.substr(closing ? 1 : 0);
        std::size_t nameEnd = 0;
        while (nameEnd < name.size() && std::isalpha(static_cast<unsigned char>(name[nameEnd]))) ++nameEnd;
        // The name ends at the first character that is no letter, so a tag with attributes or
        // blanks after its name is still recognised.
        name = name.substr(0, nameEnd);
        if ((name == "array" || name == "dict") && !selfClosing) {
            if (closing) {
                --depth;
            } else if (++depth > deepest) {
                deepest = depth;
            }
        }
        i = e + 1;
    }
    return deepest;
}

bool fromLibplist(plist_t node, int depth, std::size_t& nodes, Node& out) {
    // `nodes` is shared by the whole recursion, so the limit holds for the document and not for
    // each container.
    if (!node || depth > kMaxPlistDepth || ++nodes > kMaxPlistNodes) return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = Node::makeBool(b != 0);
        return true;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        out = Node::makeInteger(static_cast<std::int64_t>(u));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = Node::makeReal(d);
        return true;
    }
    case PLIST_STRING: {
        // The pointer form: the copying getter asserts on an embedded NUL.
        uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        out = Node::makeString(s ? std::string(s, static_cast<std::size_t>(len)) : std::string());
        // The parser passes the document's bytes through: text that is not
        // UTF-8 could be neither compared nor written back as it came.
        return isValidUtf8(out.text);
    }
    case PLIST_DATA: {
        char* p = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &p, &len);
        out.type = Node::Type::Data;
        if (p) out.text.assign(p, static_cast<std::size_t>(len));
        // The library hands out a copy of the data that the caller has to free; `out` has taken
        // its own copy by now.
        free(p);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds and microseconds are joined into one number: 10 and 500000 become 10.5.
        out = Node::makeReal(sec + usec / 1e6);
        out.type = Node::Type::Date;
        return true;
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        out = Node::makeUid(u);
        return true;
    }
    case PLIST_ARRAY: {
        out = Node::makeArray();
        uint32_t n = plist_array_get_size(node);
        for (uint32_t k = 0; k < n; ++k) {
            Node item;
            if (!fromLibplist(plist_array_get_item(node, k), depth + 1, nodes, item)) return false;
            out.items.push_back(std::move(item));
        }
        return true;
    }
    case PLIST_DICT: {
        out = Node::makeDict();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (ok) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // No key means that the dictionary is at its end; `ok` is still true then.
            if (!key) break;
            Node v;
            ok = fromLibplist(value, depth + 1, nodes, v);
            if (ok) out.set(key, std::move(v));
            // Every key is a copy that has to be freed, also when its value was refused. For that
            // reason a failure ends the loop through its condition, and the iterator is freed
            // before the function returns.
            free(key);
        }
        free(it);
        if (!ok) return false;
        // An XML archive writes a UID as {"CF$UID": n}.
        if (out.entries.size() == 1 && out.entries[0].first == "CF$UID" &&
            out.entries[0].second.type == Node::Type::Integer &&
            out.entries[0].second.integer >= 0) {
            // Only a dictionary with this one key and a number that is not negative becomes a
            // reference. The number is read before `out` is replaced.
            out = Node::makeUid(static_cast<std::uint64_t>(out.entries[0].second.integer));
        }
        return true;
    }
    default: return false;
    }
}

bool readXmlPlist(std::string_view data, Node& out, std::string& error) {
    // XML allows no NUL character, so one means the text is damaged.
    if (data.find('\0') != std::string_view::npos) {
        error = "damaged XML property list";
        return false;
    }
    // Must come before the library is called, so that a document nested too deeply is refused
    // without being parsed.
    int nesting = xmlNesting(data);
    if (nesting < 0 || nesting > kMaxPlistDepth) {
        error = nesting < 0 ? "damaged XML property list" : "property list nested too deeply";
        return false;
    }
    plist_t root = nullptr;
    plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) {
        error = "damaged XML property list";
        return false;
    }
    // The library's tree is freed before the result is looked at, on success and failure alike.
    // `out` holds copies and does not depend on it.
    std::size_t nodes = 0;
    bool ok = fromLibplist(root, 0, nodes, out);
    plist_free(root);
    if (!ok) error = "unsupported XML property list";
    return ok;
}

bool readPlist(std::string_view data, Node& out, std::string& error) {
    // Checked before either reader runs. It also makes sure that the size fits the 32-bit length
    // the XML parser takes.
    if (data.size() > kMaxArchiveBytes) {
        error = "archive too large";
        return false;
    }
    // The shorter prefix only selects the reader. A binary list of a version other than "00" is
    // then refused there rather than tried as XML.
    if (data.substr(0, 6) == "bplist") return BinaryPlistReader(data).read(out, error);
    // Blanks before the first tag are accepted; any other leading byte means that this is not XML.
    std::size_t start = data.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && data[start] == '<') return readXmlPlist(data, out, error);
    error = "not a property list";
    return false;
}

// ---------------------------------------------------------------------------
// Binary property list writer

class BinaryPlistWriter {
public:
    std::string write(const Node& root) {
        // Everything is numbered before a byte is written, because the width of a reference
        // depends on the final number of objects. The vector's order is both the numbering and the
        // order in the output. One writer serves one call, as the objects collected stay in it.
        flatten(root);
        std::size_t count = objects_.size();
        refSize_ = bytesFor(count);
        std::string body = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count);
        for (const Flat& f : objects_) {
            offsets.push_back(body.size());
            encode(f, body);
        }
        std::uint64_t table = body.size();
        // Each offset is smaller than the table's own position, so a width that holds the position
        // holds them all.
        std::size_t offsetSize = bytesFor(table);
        for (std::uint64_t off : offsets) putBE(body, off, offsetSize);
        // The 32-byte trailer: six zero bytes, the two widths, then the object count, the top
        // object and the table position in eight bytes each. The top object is 0 because flatten()
        // numbers the root first.
        body.append(6, '\0');
        body += static_cast<char>(offsetSize);
        body += static_cast<char>(refSize_);
        putBE(body, count, 8);
        putBE(body, 0, 8);
        putBE(body, table, 8);
        return body;
    }

private:
    struct Flat {
        // Points into the caller's tree or at a node owned by `keyNodes_`; both have to live until
        // encode() is done.
        const Node* node;
        std::vector<std::size_t> refs;  // arrays: items; dicts: keys then values
    };

    static std::size_t bytesFor(std::uint64_t v) {
        // Rounds up to the widths 1, 2, 4 and 8: a value of 255 takes one byte, 256 takes two.
        if (v <= 0xFF) return 1;
        if (v <= 0xFFFF) return 2;
        if (v <= 0xFFFFFFFFu) return 4;
        return 8;
    }

    static void putBE(std::string& out, std::uint64_t v, std::size_t n) {
        // Writes the highest byte first: 0x012C in two bytes becomes 01 2C.
        for (std::size_t k = n; k-- > 0;) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    }

    // Strings are stored once however often they occur (keys such as
    // "$class" repeat in every object).
    std::size_t stringIndex(const std::string& s) {
        auto it = strings_.find(s);
        if (it != strings_.end()) return it->second;
        // Dictionary keys are plain strings and no nodes, so a node is made for each distinct
        // string. It is held by pointer because its address, stored in `objects_`, must not change
        // when the vector grows.
        keyNodes_.push_back(std::make_unique<Node>(Node::makeString(s)));
        std::size_t index = objects_.size();
        objects_.push_back({keyNodes_.back().get(), {}});
        strings_.emplace(s, index);
        return index;
    }

    // Numbers the node and everything below it, and returns its number. Strings take the shared
    // path, whether they are keys or values, so a key and an equal value become one object.
    std::size_t flatten(const Node& n) {
        if (n.type == Node::Type::String) return stringIndex(n.text);
        std::size_t index = objects_.size();
        objects_.push_back({&n, {}});
        // References are gathered here and stored through the index at the end: the recursive
        // calls add to `objects_`, which may move its elements, so no reference into it could be
        // held across them.
        std::vector<std::size_t> refs;
        if (n.type == Node::Type::Array) {
            for (const Node& item : n.items) refs.push_back(flatten(item));
        } else if (n.type == Node::Type::Dict) {
            // Keys and values are numbered in two passes but end up in one list, keys first, which
            // is the layout a binary dictionary needs.
            std::vector<std::size_t> values;
            for (const auto& [key, value] : n.entries) refs.push_back(stringIndex(key));
            for (const auto& [key, value] : n.entries) values.push_back(flatten(value));
            refs.insert(refs.end(), values.begin(), values.end());
        }
        objects_[index].refs = std::move(refs);
        return index;
    }

    static void marker(std::string& out, std::uint8_t high, std::uint64_t count) {
        // The value 15 in the low nibble is reserved to say that an integer follows. A
        // 14-character ASCII string starts with 5E, one of 15 characters with 5F 10 0F.
        if (count < 15) {
            out += static_cast<char>((high << 4) | count);
        } else {
            out += static_cast<char>((high << 4) | 0xF);
            integer(out, static_cast<std::int64_t>(count));
        }
    }

    static void integer(std::string& out, std::int64_t v) {
        // The shorter forms are read as unsigned, so only numbers that are not negative may use
        // them. 200 is written as 10 C8, while -1 needs marker 13 and eight bytes of FF.
        if (v >= 0 && v <= 0xFF) {
            out += '\x10';
            putBE(out, static_cast<std::uint64_t>(v), 1);
        } else if (v >= 0 && v <= 0xFFFF) {
            out += '\x11';
            putBE(out, static_cast<std::uint64_t>(v), 2);
        } else if (v >= 0 && v <= 0xFFFFFFFFLL) {
            out += '\x12';
            putBE(out, static_cast<std::uint64_t>(v), 4);
        } else {
            // Larger and negative numbers: eight bytes, two's complement.
            out += '\x13';
            putBE(out, static_cast<std::uint64_t>(v), 8);
        }
    }

    void encode(const Flat& f, std::string& out) const {
        const Node& n = *f.node;
        switch (n.type) {
        case Node::Type::Null: out += '\x00'; break;
        case Node::Type::Bool: out += n.boolean ? '\x09' : '\x08'; break;
        case Node::Type::Integer: integer(out, n.integer); break;
        case Node::Type::Real:
        case Node::Type::Date: {
            out += n.type == Node::Type::Date ? '\x33' : '\x23';
            std::uint64_t bits;
            std::memcpy(&bits, &n.real, 8);
            putBE(out, bits, 8);
            break;
        }
        case Node::Type::Data:
            marker(out, 0x4, n.text.size());
            out += n.text;
            break;
        case Node::Type::String: {
            // ASCII text is stored byte for byte. Anything else is written as UTF-16 with its
            // length in units: a lone U+00E9 becomes 61 00 E9.
            bool ascii = true;
            for (char c : n.text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            if (ascii) {
                marker(out, 0x5, n.text.size());
                out += n.text;
            } else {
                std::u16string u = toUtf16(n.text);
                marker(out, 0x6, u.size());
                for (char16_t c : u) putBE(out, c, 2);
            }
            break;
        }
        case Node::Type::Uid: {
            std::size_t size = bytesFor(n.uid);
            // The size goes into the marker minus one, so reference 300 is written as 81 01 2C.
            out += static_cast<char>(0x80 | (size - 1));
            putBE(out, n.uid, size);
            break;
        }
        case Node::Type::Array:
            marker(out, 0xA, f.refs.size());
            for (std::size_t r : f.refs) putBE(out, r, refSize_);
            break;
        case Node::Type::Dict:
            // `refs` holds a key and a value for each entry, while the marker counts entries.
            marker(out, 0xD, f.refs.size() / 2);
            for (std::size_t r : f.refs) putBE(out, r, refSize_);
            break;
        }
    }

    std::vector<Flat> objects_;
    std::map<std::string, std::size_t> strings_;
    std::vector<std::unique_ptr<Node>> keyNodes_;
    std::size_t refSize_ = 1;
};

// ---------------------------------------------------------------------------
// Archive writer: predicate -> "$objects"

class ArchiveEncoder {
public:
    // Object 0 has to be "$null", since reference 0 stands for nil. All other objects are numbered
    // from 1.
    ArchiveEncoder() { objects_.push_back(Node::makeString("$null")); }

    std::optional<Node> archive(const Predicate& root, std::string& error) {
        // The root predicate takes the first free number, so this reference is 1.
        std::optional<std::uint64_t> rootRef = predicate(root, 0);
        if (!rootRef) {
            error = error_;
            return std::nullopt;
        }
        Node top = Node::makeDict();
        top.set("$version", Node::makeInteger(100000));
        top.set("$archiver", Node::makeString("NSKeyedArchiver"));
        Node topDict = Node::makeDict();
        topDict.set("root", Node::makeUid(*rootRef));
        top.set("$top", std::move(topDict));
        Node objects = Node::makeArray();
        // The collected objects are moved out, so an encoder is good for one archive.
        objects.items = std::move(objects_);
        top.set("$objects", std::move(objects));
        return top;
    }

private:
    std::optional<std::uint64_t> fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return std::nullopt;
    }

    // An object's number is taken when encoding it starts, its fields come
    // after it, and its class description after those, in the order the
    // platform's archiver uses.
    std::uint64_t reserve() {
        // Puts in an empty node that finish() replaces later. Callers keep the number and not a
        // reference to the node, since the vector may move its elements while the object's fields
        // are encoded.
        objects_.emplace_back();
        return objects_.size() - 1;
    }

    void finish(std::uint64_t index, Node object, std::initializer_list<const char*> classes) {
        // Looking up the class may add a description to `objects_`. It happens before the slot is
        // filled, so descriptions are numbered after the object's fields.
        object.set("$class", Node::makeUid(classRef(classes)));
        objects_[index] = std::move(object);
    }

    std::uint64_t classRef(std::initializer_list<const char*> classes) {
        // Classes are listed from the object's own class upwards, and the first name identifies
        // the description, which is stored once for each class. {"NSTruePredicate", "NSPredicate"}
        // gives "$classes" with those two names and "NSObject".
        std::string name = *classes.begin();
        auto it = classRefs_.find(name);
        if (it != classRefs_.end()) return it->second;
        Node d = Node::makeDict();
        d.set("$classname", Node::makeString(name));
        Node list = Node::makeArray();
        for (const char* c : classes) list.items.push_back(Node::makeString(c));
        list.items.push_back(Node::makeString("NSObject"));
        d.set("$classes", std::move(list));
        objects_.push_back(std::move(d));
        classRefs_.emplace(name, objects_.size() - 1);
        return objects_.size() - 1;
    }

    std::uint64_t stringRef(const std::string& s) {
        // Equal strings share one object, be they selectors, key paths or constants. The text
        // "$null" used as a constant is not found here, as object 0 was never entered, so it gets
        // a number of its own and stays distinct from nil.
        auto it = stringRefs_.find(s);
        if (it != stringRefs_.end()) return it->second;
        objects_.push_back(Node::makeString(s));
        stringRefs_.emplace(s, objects_.size() - 1);
        return objects_.size() - 1;
    }

    std::uint64_t arrayRef(const std::vector<std::uint64_t>& refs) {
        // The array takes its number after its elements have theirs, because the callers encode
        // the elements first and pass in the references.
        std::uint64_t index = reserve();
        Node a = Node::makeDict();
        Node list = Node::makeArray();
        for (std::uint64_t r : refs) list.items.push_back(Node::makeUid(r));
        a.set("NS.objects", std::move(list));
        finish(index, std::move(a), {"NSArray"});
        return index;
    }

    std::optional<std::uint64_t> predicate(const Predicate& p, int depth) {
        // The check precedes reserve(), so a refused predicate adds no object. For a comparison of
        // key path "a" with the integer 1, the numbers are: predicate 1, key path 2, selector 3,
        // evaluated object 4 and its class 5, specifier 6, "a" 7, specifier class 8, argument
        // array 9 and its class 10, key path class 11, constant 12, its value 13 and class 14,
        // operator 15 and its class 16, predicate class 17.
        if (depth > kMaxObjectDepth) return fail("predicate nested too deeply");
        std::uint64_t index = reserve();
        Node object = Node::makeDict();
        switch (p.kind()) {
        case Predicate::Kind::True:
            finish(index, std::move(object), {"NSTruePredicate", "NSPredicate"});
            return index;
        case Predicate::Kind::False:
            finish(index, std::move(object), {"NSFalsePredicate", "NSPredicate"});
            return index;
        case Predicate::Kind::And:
        case Predicate::Kind::Or:
        case Predicate::Kind::Not: {
            // On failure the number reserved above stays unfilled. That does no harm, because
            // archive() then returns nothing and the objects are never written.
            if (p.kind() == Predicate::Kind::Not && p.subpredicates().size() != 1) {
                return fail("a NOT predicate needs exactly one operand");
            }
            std::vector<std::uint64_t> refs;
            for (const Predicate& sub : p.subpredicates()) {
                std::optional<std::uint64_t> r = predicate(sub, depth + 1);
                if (!r) return std::nullopt;
                refs.push_back(*r);
            }
            object.set("NSSubpredicates", Node::makeUid(arrayRef(refs)));
            int type = p.kind() == Predicate::Kind::Not ? 0 : p.kind() == Predicate::Kind::And ? 1 : 2;
            object.set("NSCompoundPredicateType", Node::makeInteger(type));
            finish(index, std::move(object), {"NSCompoundPredicate", "NSPredicate"});
            return index;
        }
        case Predicate::Kind::Comparison: {
            const PredicateComparison& c = p.comparisonValue();
            // The order left, right, operator decides the numbering of the objects, so changing it
            // changes the bytes of the archive.
            std::optional<std::uint64_t> left = expression(c.left);
            if (!left) return std::nullopt;
            object.set("NSLeftExpression", Node::makeUid(*left));
            std::optional<std::uint64_t> right = expression(c.right);
            if (!right) return std::nullopt;
            object.set("NSRightExpression", Node::makeUid(*right));
            object.set("NSPredicateOperator", Node::makeUid(predicateOperator(c)));
            finish(index, std::move(object), {"NSComparisonPredicate", "NSPredicate"});
            return index;
        }
        }
        return fail("unknown predicate kind");
    }

    std::uint64_t predicateOperator(const PredicateComparison& c) {
        std::uint64_t index = reserve();
        Node op = Node::makeDict();
        // The enumerator's own value goes into the archive and is cast back when reading, so the
        // values of PredicateOperator are part of the format and must not be renumbered.
        int type = static_cast<int>(c.op);
        op.set("NSOperatorType", Node::makeInteger(type));
        op.set("NSModifier", Node::makeInteger(0));
        // Option bits outside the supported mask are dropped here, whereas the decoder refuses an
        // archive that contains them.
        std::int64_t options = c.options & kPredicateSupportedOptions;
        switch (c.op) {
        case PredicateOperator::LessThan:
        case PredicateOperator::LessThanOrEqualTo:
        case PredicateOperator::GreaterThan:
        case PredicateOperator::GreaterThanOrEqualTo:
            op.set("NSVariant", Node::makeInteger(type));
            op.set("NSOptions", Node::makeInteger(options));
            finish(index, std::move(op), {"NSComparisonPredicateOperator", "NSPredicateOperator"});
            break;
        case PredicateOperator::EqualTo:
        case PredicateOperator::NotEqualTo:
            op.set("NSNegate", Node::makeBool(c.op == PredicateOperator::NotEqualTo));
            op.set("NSOptions", Node::makeInteger(options));
            finish(index, std::move(op), {"NSEqualityPredicateOperator", "NSPredicateOperator"});
            break;
        case PredicateOperator::Matches:
            op.set("NSFlags", Node::makeInteger(options));
            finish(index, std::move(op),
                   {"NSMatchingPredicateOperator", "NSStringPredicateOperator", "NSPredicateOperator"});
            break;
        case PredicateOperator::Like:
            op.set("NSFlags", Node::makeInteger(options));
            finish(index, std::move(op),
                   {"NSLikePredicateOperator", "NSStringPredicateOperator", "NSPredicateOperator"});
            break;
        case PredicateOperator::BeginsWith:
        case PredicateOperator::EndsWith:
            op.set("NSFlags", Node::makeInteger(options));
            // BEGINSWITH and ENDSWITH share one class, and the position is the field that sets
            // them apart besides the type.
            op.set("NSPosition", Node::makeInteger(c.op == PredicateOperator::EndsWith ? 1 : 0));
            finish(index, std::move(op),
                   {"NSSubstringPredicateOperator", "NSStringPredicateOperator", "NSPredicateOperator"});
            break;
        case PredicateOperator::Contains:
            op.set("NSFlags", Node::makeInteger(options));
            finish(index, std::move(op), {"NSInPredicateOperator", "NSPredicateOperator"});
            break;
        }
        return index;
    }

    std::optional<std::uint64_t> expression(const PredicateExpression& e) {
        if (e.isKeyPath()) {
            std::uint64_t index = reserve();
            Node object = Node::makeDict();
            object.set("NSExpressionType", Node::makeInteger(3));
            // The path is kept as one string in either case; a dot in it changes only the
            // selector. "name" goes with "valueForKey:" and "address.city" with
            // "valueForKeyPath:".
            bool dotted = e.keyPath.find('.') != std::string::npos;
            object.set("NSSelectorName",
                       Node::makeUid(stringRef(dotted ? "valueForKeyPath:" : "valueForKey:")));
            object.set("NSOperand", Node::makeUid(selfExpression()));
            // The key path is wrapped twice: the string goes into a specifier expression, and that
            // is the only element of the argument array.
            std::uint64_t specifier = reserve();
            Node spec = Node::makeDict();
            spec.set("NSExpressionType", Node::makeInteger(10));
            spec.set("NSKeyPath", Node::makeUid(stringRef(e.keyPath)));
            finish(specifier, std::move(spec), {"NSKeyPathSpecifierExpression", "NSExpression"});
            object.set("NSArguments", Node::makeUid(arrayRef({specifier})));
            finish(index, std::move(object),
                   {"NSKeyPathExpression", "NSFunctionExpression", "NSExpression"});
            return index;
        }
        std::uint64_t index = reserve();
        Node object = Node::makeDict();
        object.set("NSExpressionType", Node::makeInteger(0));
        const Value& v = e.constant;
        // Reference 0 is "$null", so a null constant needs no object.
        std::uint64_t valueRef = 0;  // nil
        if (v.isString()) {
            valueRef = stringRef(*v.stringPtr());
        } else if (v.isInteger() || v.isReal() || v.isBool()) {
            // Unlike strings, numbers and Booleans get a new object each time, even when an equal
            // one is already there.
            objects_.push_back(v.isInteger() ? Node::makeInteger(*v.integerPtr())
                               : v.isReal()  ? Node::makeReal(*v.realPtr())
                                             : Node::makeBool(*v.boolPtr()));
            valueRef = objects_.size() - 1;
        } else if (!v.isNull()) {
            return fail("constants must be strings, numbers, Booleans or nil");
        }
        object.set("NSConstantValue", Node::makeUid(valueRef));
        finish(index, std::move(object), {"NSConstantValueExpression", "NSExpression"});
        return index;
    }

    // The evaluated object is one shared instance, archived once.
    std::uint64_t selfExpression() {
        if (selfRef_) return *selfRef_;
        std::uint64_t index = reserve();
        Node object = Node::makeDict();
        object.set("NSExpressionType", Node::makeInteger(1));
        finish(index, std::move(object), {"NSSelfExpression", "NSExpression"});
        // Remembered so that every later key path refers to the same object.
        selfRef_ = index;
        return index;
    }

    std::vector<Node> objects_;
    std::map<std::string, std::uint64_t> classRefs_;
    std::map<std::string, std::uint64_t> stringRefs_;
    std::optional<std::uint64_t> selfRef_;
    std::string error_;
};

// ---------------------------------------------------------------------------
// Archive reader: "$objects" -> predicate

class ArchiveDecoder {
public:
    // Holds a reference to the archive's object list, which must outlive the decoder. The marks
    // for open objects need one entry for each of them.
    explicit ArchiveDecoder(const std::vector<Node>& objects)
        : objects_(objects), inProgress_(objects.size(), false) {}

    std::optional<Predicate> root(const Node* ref) { return predicate(ref); }
    const std::string& error() const { return error_; }

private:
    // Marks an object as being decoded, so that reaching it again through
    // its own fields is recognised as a cycle.
    class Visit {
    public:
        // Requires an index that deref() has checked against the object list. The caller has to
        // ask ok() and give up when it is false.
        Visit(ArchiveDecoder& d, std::uint64_t index) : d_(d), index_(index) {
            if (d_.inProgress_[index_]) {
                d_.fail("cyclic reference in archive");
            } else if (d_.active_ >= kMaxObjectDepth) {
                d_.fail("archive nested too deeply");
            } else {
                d_.inProgress_[index_] = true;
                ++d_.active_;
                // Set only when this visit made the mark. A visit refused for a cycle must not
                // clear the mark in its destructor, because the mark belongs to the outer visit
                // that is still running.
                entered_ = true;
            }
        }
        ~Visit() {
            if (entered_) {
                d_.inProgress_[index_] = false;
                --d_.active_;
            }
        }
        bool ok() const { return entered_; }

    private:
        ArchiveDecoder& d_;
        std::uint64_t index_;
        bool entered_ = false;
    };

    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }

    bool step() {
        // Called at the start of each decoding method below that can be reached repeatedly. It
        // also returns false once an error is recorded, so no further objects are decoded after a
        // failure.
        if (++steps_ > kMaxDecodeSteps) return fail("archive too large");
        return error_.empty();
    }

    // The object a UID reference names; nullptr for nil ($null) or a bad
    // reference (then failed).
    const Node* deref(const Node* ref, std::uint64_t* index = nullptr) {
        // Both nil and a bad reference give nullptr, but only the bad one records an error.
        // Callers that need an object can call fail() in either case, as the more exact first
        // message is kept.
        if (!ref || ref->type != Node::Type::Uid) {
            fail("expected an object reference");
            return nullptr;
        }
        if (ref->uid >= objects_.size()) {
            fail("object reference out of range");
            return nullptr;
        }
        if (index) *index = ref->uid;
        const Node* n = &objects_[static_cast<std::size_t>(ref->uid)];
        // Only object 0 counts as nil. A string "$null" under any other number is ordinary text.
        if (n->type == Node::Type::String && n->text == "$null" && ref->uid == 0) return nullptr;
        return n;
    }

    std::optional<std::string> className(const Node& object) {
        if (object.type != Node::Type::Dict) {
            fail("expected an archived object");
            return std::nullopt;
        }
        // Follows "$class" to the class description and takes its "$classname". The list of
        // superclasses is not consulted, so a subclass is not accepted in place of a class the
        // decoder knows.
        const Node* cls = deref(object.find("$class"));
        const Node* name = cls ? cls->find("$classname") : nullptr;
        if (!name || name->type != Node::Type::String) {
            fail("archived object without class");
            return std::nullopt;
        }
        return name->text;
    }

    // decodeIntegerForKey: a missing key reads as the default.
    std::optional<std::int64_t> integer(const Node& object, const char* key, std::int64_t missing = 0) {
        const Node* v = object.find(key);
        if (!v) return missing;
        // A Boolean is accepted as 0 or 1, which lets fields written either way be read alike. Any
        // other type is an error and is not replaced by the default.
        if (v->type == Node::Type::Integer) return v->integer;
        if (v->type == Node::Type::Bool) return v->boolean ? 1 : 0;
        fail(std::string("\"") + key + "\" is not an integer");
        return std::nullopt;
    }

    // A string object: a plain string, or an NSString / NSMutableString
    // object with "NS.string".
    std::optional<std::string> string(const Node* ref) {
        if (!step()) return std::nullopt;
        const Node* n = deref(ref);
        if (!n) {
            fail("expected a string");
            return std::nullopt;
        }
        // A plain string is returned at once; only a dictionary goes on to the class check.
        if (n->type == Node::Type::String) return n->text;
        std::optional<std::string> cls = className(*n);
        if (!cls) return std::nullopt;
        if (*cls != "NSString" && *cls != "NSMutableString") {
            fail("expected a string, found " + *cls);
            return std::nullopt;
        }
        const Node* s = n->find("NS.string");
        if (!s || s->type != Node::Type::String) {
            fail("malformed string object");
            return std::nullopt;
        }
        return s->text;
    }

    // The elements of an NSArray / NSMutableArray.
    std::optional<std::vector<const Node*>> array(const Node* ref) {
        if (!step()) return std::nullopt;
        const Node* n = deref(ref);
        if (!n) {
            fail("expected an array");
            return std::nullopt;
        }
        std::optional<std::string> cls = className(*n);
        if (!cls) return std::nullopt;
        if (*cls != "NSArray" && *cls != "NSMutableArray") {
            fail("expected an array, found " + *cls);
            return std::nullopt;
        }
        const Node* items = n->find("NS.objects");
        if (!items || items->type != Node::Type::Array) {
            fail("malformed array");
            return std::nullopt;
        }
        // The pointers lead into the archive's own list and are not copies. Whether each element
        // is a valid reference is left to whoever decodes it.
        std::vector<const Node*> out;
        for (const Node& item : items->items) out.push_back(&item);
        return out;
    }

    std::optional<Predicate> predicate(const Node* ref) {
        if (!step()) return std::nullopt;
        std::uint64_t index = 0;
        const Node* n = deref(ref, &index);
        if (!n) {
            fail("expected a predicate");
            return std::nullopt;
        }
        // Stays open until the method returns, and so through the decoding of all subpredicates. A
        // compound that lists itself, directly or further down, is met while still marked and
        // refused.
        Visit visit(*this, index);
        if (!visit.ok()) return std::nullopt;
        std::optional<std::string> cls = className(*n);
        if (!cls) return std::nullopt;
        if (*cls == "NSTruePredicate") return Predicate::truePredicate();
        if (*cls == "NSFalsePredicate") return Predicate::falsePredicate();
        if (*cls == "NSCompoundPredicate") {
            // A missing type reads as 0, which is NOT, and then the rule of exactly one operand
            // applies.
            std::optional<std::int64_t> type = integer(*n, "NSCompoundPredicateType");
            if (!type) return std::nullopt;
            if (*type < 0 || *type > 2) {
                fail("unknown compound predicate type");
                return std::nullopt;
            }
            std::optional<std::vector<const Node*>> items = array(n->find("NSSubpredicates"));
            if (!items) return std::nullopt;
            std::vector<Predicate> subs;
            for (const Node* item : *items) {
                std::optional<Predicate> sub = predicate(item);
                if (!sub) return std::nullopt;
                subs.push_back(std::move(*sub));
            }
            if (*type == 0) {
                if (subs.size() != 1) {
                    fail("a NOT predicate needs exactly one operand");
                    return std::nullopt;
                }
                return Predicate::notPredicate(std::move(subs.front()));
            }
            // AND and OR take any number of operands, also none.
            return *type == 1 ? Predicate::andPredicate(std::move(subs))
                              : Predicate::orPredicate(std::move(subs));
        }
        if (*cls == "NSComparisonPredicate") {
            std::optional<PredicateExpression> left = expression(n->find("NSLeftExpression"));
            if (!left) return std::nullopt;
            std::optional<PredicateExpression> right = expression(n->find("NSRightExpression"));
            if (!right) return std::nullopt;
            // Left without a value until predicateOperator() succeeds, so it may be used only
            // after a result of true.
            PredicateOperator op;
            unsigned options = 0;
            if (!predicateOperator(n->find("NSPredicateOperator"), op, options)) return std::nullopt;
            return Predicate::comparison(std::move(*left), op, std::move(*right), options);
        }
        fail("unsupported class " + *cls);
        return std::nullopt;
    }

    bool predicateOperator(const Node* ref, PredicateOperator& op, unsigned& options) {
        if (!step()) return false;
        std::uint64_t index = 0;
        const Node* n = deref(ref, &index);
        if (!n) return fail("comparison without operator");
        Visit visit(*this, index);
        if (!visit.ok()) return false;
        std::optional<std::string> cls = className(*n);
        if (!cls) return false;
        // A missing type becomes -1 and goes through the same support check as a type that was
        // given; a missing modifier reads as 0, the only value accepted.
        std::optional<std::int64_t> type = integer(*n, "NSOperatorType", -1);
        std::optional<std::int64_t> modifier = integer(*n, "NSModifier");
        if (!type || !modifier) return false;
        if (*modifier != 0) return fail("the modifiers ANY and ALL are not supported");
        if (!isSupportedPredicateOperator(*type)) {
            return fail("unsupported operator type " + std::to_string(*type));
        }
        // The cast comes after the support check, so `op` holds only a value that passed it.
        op = static_cast<PredicateOperator>(*type);
        // Each operator has its one class; a class that disagrees with the
        // type would behave differently from what the type says.
        const char* expected = nullptr;
        const char* optionsKey = "NSFlags";
        switch (op) {
        case PredicateOperator::LessThan:
        case PredicateOperator::LessThanOrEqualTo:
        case PredicateOperator::GreaterThan:
        case PredicateOperator::GreaterThanOrEqualTo:
            expected = "NSComparisonPredicateOperator";
            optionsKey = "NSOptions";
            break;
        case PredicateOperator::EqualTo:
        case PredicateOperator::NotEqualTo:
            expected = "NSEqualityPredicateOperator";
            optionsKey = "NSOptions";
            break;
        case PredicateOperator::Matches: expected = "NSMatchingPredicateOperator"; break;
        case PredicateOperator::Like: expected = "NSLikePredicateOperator"; break;
        case PredicateOperator::BeginsWith:
        case PredicateOperator::EndsWith: expected = "NSSubstringPredicateOperator"; break;
        case PredicateOperator::Contains: expected = "NSInPredicateOperator"; break;
        }
        // An archive with the type of LIKE and the class of MATCHES ends here, for example.
        if (*cls != expected) return fail("operator class " + *cls + " does not match its type");
        if (op == PredicateOperator::BeginsWith || op == PredicateOperator::EndsWith) {
            std::optional<std::int64_t> position =
                integer(*n, "NSPosition", op == PredicateOperator::EndsWith ? 1 : 0);
            if (!position) return false;
            if (*position != (op == PredicateOperator::EndsWith ? 1 : 0)) {
                return fail("substring operator position does not match its type");
            }
        }
        if (op == PredicateOperator::EqualTo || op == PredicateOperator::NotEqualTo) {
            std::optional<std::int64_t> negate =
                integer(*n, "NSNegate", op == PredicateOperator::NotEqualTo ? 1 : 0);
            if (!negate) return false;
            // Any number other than zero counts as negated. As with the position, a missing field
            // agrees with the type.
            if ((*negate != 0) != (op == PredicateOperator::NotEqualTo)) {
                return fail("equality operator negation does not match its type");
            }
        }
        std::optional<std::int64_t> bits = integer(*n, optionsKey);
        if (!bits) return false;
        // The mask is widened to 64 bits before it is inverted. Inverted as a 32-bit number it
        // would have zeros in the upper half and let bits from 32 up slip through, to be lost in
        // the cast below.
        if (*bits & ~static_cast<std::int64_t>(kPredicateSupportedOptions)) {
            return fail("unsupported comparison options " + std::to_string(*bits));
        }
        options = static_cast<unsigned>(*bits);
        return true;
    }

    std::optional<PredicateExpression> expression(const Node* ref) {
        if (!step()) return std::nullopt;
        std::uint64_t index = 0;
        const Node* n = deref(ref, &index);
        if (!n) {
            fail("comparison without expression");
            return std::nullopt;
        }
        Visit visit(*this, index);
        if (!visit.ok()) return std::nullopt;
        std::optional<std::string> cls = className(*n);
        if (!cls) return std::nullopt;
        auto typeIs = [&](std::int64_t expected) {
            // A missing type counts as a match, since the class already tells what the expression
            // is; one that is present has to agree.
            std::optional<std::int64_t> t = integer(*n, "NSExpressionType", expected);
            if (!t) return false;
            if (*t != expected) return fail("expression type does not match its class");
            return true;
        };
        if (*cls == "NSConstantValueExpression") {
            if (!typeIs(0)) return std::nullopt;
            std::optional<Value> v = constant(n->find("NSConstantValue"));
            if (!v) return std::nullopt;
            return PredicateExpression::forConstant(std::move(*v));
        }
        if (*cls == "NSKeyPathExpression") {
            if (!typeIs(3)) return std::nullopt;
            // keyPath() does not mark the object it is given. The visit above covers it here, and
            // keyPath() itself marks the operand before it calls itself.
            std::optional<std::string> path = keyPath(*n);
            if (!path) return std::nullopt;
            return PredicateExpression::forKeyPath(std::move(*path));
        }
        if (*cls == "NSFunctionExpression" || *cls == "NSSubqueryExpression" ||
            *cls == "NSVariableExpression" || *cls == "NSAggregateExpression") {
            fail(*cls + " is not supported in conditions");
            return std::nullopt;
        }
        // The evaluated object on its own lands here too: it is accepted as the operand of a key
        // path but not as a side of a comparison.
        fail("unsupported class " + *cls);
        return std::nullopt;
    }

    // The path of a key path expression: its operand (the evaluated object
    // or another key path) followed by its one argument.
    std::optional<std::string> keyPath(const Node& n) {
        std::optional<std::string> selector = string(n.find("NSSelectorName"));
        if (!selector) return std::nullopt;
        if (*selector != "valueForKey:" && *selector != "valueForKeyPath:") {
            fail("unsupported key path selector " + *selector);
            return std::nullopt;
        }
        std::string prefix;
        std::uint64_t operandIndex = 0;
        const Node* operand = deref(n.find("NSOperand"), &operandIndex);
        if (!operand) {
            fail("key path without operand");
            return std::nullopt;
        }
        {
            // The inner scope closes this visit before the argument is decoded, so the operand no
            // longer counts towards the depth.
            Visit visit(*this, operandIndex);
            if (!visit.ok()) return std::nullopt;
            std::optional<std::string> cls = className(*operand);
            if (!cls) return std::nullopt;
            if (*cls == "NSKeyPathExpression") {
                std::optional<std::string> inner = keyPath(*operand);
                if (!inner) return std::nullopt;
                // Nested key paths are joined from the inside out: an operand with path "a" and
                // the argument "b" give "a.b".
                prefix = *inner + ".";
            } else if (*cls != "NSSelfExpression") {
                fail("unsupported key path operand " + *cls);
                return std::nullopt;
            }
        }
        std::optional<std::vector<const Node*>> args = array(n.find("NSArguments"));
        if (!args) return std::nullopt;
        if (args->size() != 1) {
            fail("key path expression needs one argument");
            return std::nullopt;
        }
        std::uint64_t argIndex = 0;
        const Node* arg = deref(args->front(), &argIndex);
        if (!arg) {
            fail("key path without key");
            return std::nullopt;
        }
        Visit visit(*this, argIndex);
        if (!visit.ok()) return std::nullopt;
        std::optional<std::string> cls = className(*arg);
        if (!cls) return std::nullopt;
        std::optional<std::string> key;
        // The encoder writes the first form; a constant string is accepted as the key as well.
        if (*cls == "NSKeyPathSpecifierExpression") {
            key = string(arg->find("NSKeyPath"));
        } else if (*cls == "NSConstantValueExpression") {
            key = string(arg->find("NSConstantValue"));
        } else {
            fail("unsupported key path argument " + *cls);
        }
        // Empty either because the class was refused or because the string could not be read; the
        // reason is recorded in both cases.
        if (!key) return std::nullopt;
        if (key->empty()) {
            fail("empty key path");
            return std::nullopt;
        }
        return prefix + *key;
    }

    std::optional<Value> constant(const Node* ref) {
        if (!step()) return std::nullopt;
        if (!ref) return Value();  // absent: nil
        const Node* n = deref(ref);
        if (!n) {
            // deref() gives nullptr for nil and for a bad reference, and the recorded error is
            // what tells them apart. Without this test a damaged reference would read as a null
            // constant.
            if (!error_.empty()) return std::nullopt;
            return Value();
        }
        switch (n->type) {
        case Node::Type::String: return Value(n->text);
        case Node::Type::Integer: return Value(n->integer);
        case Node::Type::Real: return Value(n->real);
        case Node::Type::Bool: return Value(n->boolean);
        case Node::Type::Dict: {
            // The only dictionary that can be a constant is a string object; string() refuses
            // every other class.
            std::optional<std::string> s = string(ref);
            if (!s) return std::nullopt;
            return Value(std::move(*s));
        }
        default:
            fail("unsupported constant value");
            return std::nullopt;
        }
    }

    const std::vector<Node>& objects_;
    std::vector<bool> inProgress_;
    int active_ = 0;
    std::size_t steps_ = 0;
    std::string error_;
};

std::string filteredBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Blanks, line breaks and whatever else is not in the Base64 alphabet are dropped, so
        // wrapped text can be decoded. The cast is needed because isalnum() is not defined for
        // negative values.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') {
            out += c;
        }
    }
    return out;
}

void setError(std::string* out, std::string message) {
    if (out) *out = std::move(message);
}

}  // namespace

std::optional<Bytes> archivePredicate(const Predicate& predicate, std::string* error) {
    ArchiveEncoder encoder;
    std::string why;
    std::optional<Node> top = encoder.archive(predicate, why);
    if (!top) {
        setError(error, why);
        return std::nullopt;
    }
    // The writer keeps pointers into `top`, which lives until the call is over.
    std::string bytes = BinaryPlistWriter().write(*top);
    return Bytes(bytes.begin(), bytes.end());
}

std::optional<Predicate> unarchivePredicate(std::string_view bytes, std::string* error) {
    Node top;
    std::string why;
    if (!readPlist(bytes, top, why)) {
        setError(error, why);
        return std::nullopt;
    }
    // If the top node is no dictionary, all these lookups give nullptr, and the input is reported
    // as no keyed archive.
    const Node* archiver = top.find("$archiver");
    const Node* objects = top.find("$objects");
    const Node* topDict = top.find("$top");
    const Node* root = topDict ? topDict->find("root") : nullptr;
    if (!archiver || archiver->type != Node::Type::String || archiver->text != "NSKeyedArchiver" ||
        !objects || objects->type != Node::Type::Array || !root) {
        setError(error, "not a keyed archive");
        return std::nullopt;
    }
    // The decoder refers to the objects inside `top` without copying them, so `top` must stay
    // alive and unchanged while it runs.
    ArchiveDecoder decoder(objects->items);
    std::optional<Predicate> p = decoder.root(root);
    if (!p) setError(error, decoder.error().empty() ? "not a predicate" : decoder.error());
    return p;
}

std::optional<std::string> encodePredicateBase64(const Predicate& predicate, std::string* error) {
    std::optional<Bytes> bytes = archivePredicate(predicate, error);
    if (!bytes) return std::nullopt;
    return base64Encode(*bytes);
}

std::optional<Predicate> decodePredicateBase64(std::string_view text, std::string* error) {
    // Bounds the work before filtering. Base64 takes four characters for three bytes, so an
    // archive of the largest size needs about 1.4 million characters, and the rest of the
    // allowance is room for line breaks. The exact limit is applied to the decoded bytes in
    // readPlist().
    if (text.size() > 4 * kMaxArchiveBytes) {
        setError(error, "archive too large");
        return std::nullopt;
    }
    std::optional<std::string> bytes = base64DecodeToString(filteredBase64(text));
    if (!bytes) {
        setError(error, "not Base64 text");
        return std::nullopt;
    }
    return unarchivePredicate(*bytes, error);
}

}  // namespace pelorin
