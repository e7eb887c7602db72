/*
 * Turns a Value tree into indented JSON text, two spaces per level, by appending to a single
 * string. appendValue recurses through arrays and dictionaries; appendMembers holds the dictionary
 * layout, so that members from other containers come out just as those of a Value dictionary do.
 * Entries rendered beforehand are spliced in as they are, so their text must have been made for
 * the level where it lands. Nothing is kept between calls.
 */
#include "model/ConfigFileWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/Base64.h"

namespace pelorin {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are
// not one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    // Where char is signed, a byte from 0x80 up would be negative without this cast and would pass
    // for ASCII below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    std::uint32_t cp = 0;
    // The lead byte gives the length, the first payload bits and the smallest code point that
    // needs this length. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC, which is above the minimum of
    // 0x800.
    if ((c & 0xE0) == 0xC0) {
        length = 2; minimum = 0x80; cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3; minimum = 0x800; cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4; minimum = 0x10000; cp = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // C0 AF, for one, decodes to 0x2F, below the minimum of 0x80, and is refused as overlong.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void appendString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(s, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
                // Skips one byte only, so that what follows a broken lead byte is still looked at:
                // C3 followed by 'A' gives U+FFFD and then A.
                ++i;
            } else {
                out.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            // JSON allows a bare slash too, but the escape is part of the bytes written, and so of
            // any digest taken of them.
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

void appendInteger(std::string& out, std::int64_t v) {
    // The longest value, the smallest int64, takes 20 characters, so to_chars can't run out of
    // room and its error code needs no check.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

void appendReal(std::string& out, double v) {
    // JSON has no NaN or infinity; such a value is read back as null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);  // shortest round trip
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // 1e+22 already has an exponent and stays as it is; a ".0" after it would not be valid JSON.
    out.append(text);
    // Keep a real a real when it is read back: 2.0 is written "2.0", not "2".
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void appendIndent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void appendValue(std::string& out, const Value& value, int level);

// A dictionary nested `level` deep whose `count` members come in `members`
// in key order: `key(member)` gives a member's key, `write(member)` writes
// its value.
template <class Members, class Key, class Write>
void appendMembers(std::string& out, const Members& members, std::size_t count, int level, Key key, Write write) {
    // `count` must match the number of members, since it alone decides where the commas go: with
    // 3, they follow the first and second. An empty dictionary gets a blank line between its
    // braces.
    out += "{\n";
    if (count == 0) out += "\n";
    std::size_t i = 0;
    for (const auto& member : members) {
        appendIndent(out, level + 1);
        appendString(out, key(member));
        out += " : ";
        write(member);
        if (++i < count) out += ",";
        out += "\n";
    }
    appendIndent(out, level);
    out += "}";
}

// `level` is the depth of the line the value starts on. The caller has already indented that line,
// so only the lines after it are indented here.
void appendValue(std::string& out, const Value& value, int level) {
    switch (value.kind()) {
        case Value::Kind::Null: out += "null"; break;
        case Value::Kind::Bool: out += *value.boolPtr() ? "true" : "false"; break;
        case Value::Kind::Integer: appendInteger(out, *value.integerPtr()); break;
        case Value::Kind::Real: appendReal(out, *value.realPtr()); break;
        case Value::Kind::String: appendString(out, *value.stringPtr()); break;
        // Data and dates lose their kind: they are read back as a string and a number.
        case Value::Kind::Data: appendString(out, base64Encode(*value.dataPtr())); break;
        case Value::Kind::Date: appendReal(out, value.datePtr()->secondsSinceReferenceDate); break;
        case Value::Kind::Array: {
            const auto& array = *value.arrayPtr();
            out += "[\n";
            if (array.empty()) out += "\n";
            for (std::size_t i = 0; i < array.size(); ++i) {
                appendIndent(out, level + 1);
                appendValue(out, array[i], level + 1);
                if (i + 1 < array.size()) out += ",";
                out += "\n";
            }
            appendIndent(out, level);
            out += "]";
            break;
        }
        case Value::Kind::Dictionary: {
            // std::map orders std::string keys by unsigned byte value, which
            // for UTF-8 is code point order.
            const auto& dictionary = *value.dictionaryPtr();
            appendMembers(
                out, dictionary, dictionary.size(), level, [](const auto& member) -> std::string_view { return member.first; },
                [&](const auto& member) { appendValue(out, member.second, level + 1); });
            break;
        }
    }
}

}  // namespace

std::string ConfigFileWriter::text(const Value& value) {
    std::string out;
    appendValue(out, value, 0);
    return out;
}

// The first line carries no indent, so the result can follow a key directly. Entries meant for
// textWithRenderedMember sit at level 2.
std::string ConfigFileWriter::memberText(const Value& value, int level) {
    std::string out;
    appendValue(out, value, level);
    return out;
}

// Members are written in the order given, neither sorted nor rid of duplicates, and their value
// pointers must not be null.
void ConfigFileWriter::appendMembersText(std::string& out, const std::vector<MemberValue>& members, int level) {
    appendMembers(
        out, members, members.size(), level, [](const MemberValue& m) { return m.first; },
        [&](const MemberValue& m) { appendValue(out, *m.second, level + 1); });
}

std::string ConfigFileWriter::textWithRenderedMember(const Value::Dictionary& top, const std::string& key,
                                                     const std::vector<RenderedMember>& members) {
    // Sorted by key as std::map sorts them; of equal keys the last given.
    // The members are put in order by reference, not copied.
    std::vector<const RenderedEntry*> order;
    order.reserve(members.size());
    for (const RenderedMember& m : members) order.push_back(m.get());
    // Has to be stable: equal keys keep the order given, so the last of a run is the last given.
    // Entries b1, a, b2 with keys b, a, b sort to a, b1, b2, and the loop below keeps a and b2.
    std::stable_sort(order.begin(), order.end(),
                     [](const RenderedEntry* a, const RenderedEntry* b) { return a->key < b->key; });
    std::vector<const RenderedEntry*> unique;
    unique.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || order[i + 1]->key != order[i]->key) unique.push_back(order[i]);

    // Only an estimate to spare reallocations; escapes and the other top-level members may take
    // the string past it.
    std::size_t size = 64;
    for (const RenderedEntry* m : unique) size += m->key.size() + m->text.size() + 16;
    std::string out;
    out.reserve(size);

    auto appendRendered = [&] {
        appendMembers(
            out, unique, unique.size(), 1, [](const RenderedEntry* m) -> std::string_view { return m->key; },
            [&](const RenderedEntry* m) { out += m->text; });
    };

    // The top level as appendValue writes a dictionary, with the rendered
    // member in its place among the sorted keys.
    const std::size_t count = top.size() + (top.count(key) ? 0 : 1);
    // `count` is at least 1 here, as the rendered member is written even when it has no entries,
    // so the empty layout isn't needed.
    out += "{\n";
    std::size_t i = 0;
    bool placed = false;
    // A null `member` stands for the rendered entries.
    auto emit = [&](const std::string& name, const Value* member) {
        appendIndent(out, 1);
        appendString(out, name);
        out += " : ";
        if (member) {
            appendValue(out, *member, 1);
        } else {
            appendRendered();
        }
        if (++i < count) out += ",";
        out += "\n";
    };
    // With "files" as key, "creatorBuild" goes first; at "settingsFileVersion" the rendered member
    // is put in before it. A member of `top` under the key itself is skipped, the rendered one
    // taking its place, and `count` allows for that.
    for (const auto& [name, member] : top) {
        if (!placed && !(name < key)) {
            emit(key, nullptr);
            placed = true;
            if (name == key) continue;
        }
        emit(name, &member);
    }
    // Reached when the key sorts after all those in `top`, or `top` is empty.
    if (!placed) emit(key, nullptr);
    out += "}";
    return out;
}

}  // namespace pelorin
