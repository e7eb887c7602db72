#pragma once
// The Rollup externals ("module:::global") and string replacements
// ("target:::replacement") as the settings store them: one string per
// entry, the two fields joined by ":::" without escaping. The first field is
// kept quoted with apostrophes when it holds a character a JavaScript
// identifier cannot.
#include <string>
#include <vector>

namespace pelorin {

struct RollupEntry {
    std::string first;   // the module or the target, quoted if needed
    std::string second;  // the global or the replacement; may be empty

    // Parses one stored string: split at every ":::" from the left; the
    // first part quoted if needed, the second kept, any later part dropped.
    static RollupEntry fromRawString(const std::string& raw);
    // Sets the first field, quoted if needed.
    void setFirst(const std::string& text);

    friend bool operator==(const RollupEntry&, const RollupEntry&) = default;
};

// The name, or the name in apostrophes when it holds one of the characters
// ` ~ ! @ # % ^ & * ( ) - + = { } | \ / " : ; < > ? . , en dash or em dash
// (a name already between apostrophes stays as it is).
std::string quoteIdentifierIfNeeded(const std::string& name);

std::vector<RollupEntry> rollupEntriesFromStrings(const std::vector<std::string>& stored);
// The stored list: sorted by the first field (stable, by code point), each
// entry as first + ":::" + second.
std::vector<std::string> stringifyRollupEntries(const std::vector<RollupEntry>& entries);

}  // namespace pelorin
