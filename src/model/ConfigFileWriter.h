#pragma once
// The text form of a project configuration file: JSON, pretty-printed with a
// two-space indent and " : " between a key and its value, every object's
// members sorted by the byte values of their UTF-8 keys (so by code point),
// "/" written as "\/", 64-bit integers exact and reals in the shortest form
// that reads back as the same double. Writing the text of a dictionary that
// was read from such a text gives the same bytes again.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

class ConfigFileWriter {
public:
    // The JSON text of the value (normally the top-level dictionary).
    // Never fails: a date is written as seconds since 2001-01-01 UTC, data as
    // Base64 text, a real that is not finite as null, and bytes that are not
    // UTF-8 as U+FFFD, so that the text always parses again.
    static std::string text(const Value& value);

    // The text of one member value of a dictionary nested `level` deep (the
    // top-level dictionary's members are at level 1, theirs at level 2), to
    // be put together later with textWithRenderedMember.
    static std::string memberText(const Value& value, int level);

    // A dictionary's member: its key and its value.
    using MemberValue = std::pair<std::string_view, const Value*>;
    // The same text as memberText(value, level) gives for a dictionary of
    // `members`, which come in key order, each key once.
    // Appended to `out`.
    static void appendMembersText(std::string& out, const std::vector<MemberValue>& members, int level);

    // A member of a dictionary whose value is rendered already: its key and
    // the text of its value. Shared, never changed once made.
    struct RenderedEntry {
        std::string key;
        std::string text;
    };
    using RenderedMember = std::shared_ptr<const RenderedEntry>;

    // The same text as text() gives for `top` with one more member `key`: a
    // dictionary whose members are `members` (none null), each rendered with
    // memberText(value, 2). `members` may come in any order and may name a
    // key more than once: the last one counts, as when a dictionary is
    // filled in that order.
    static std::string textWithRenderedMember(const Value::Dictionary& top, const std::string& key,
                                              const std::vector<RenderedMember>& members);
};

}  // namespace pelorin
