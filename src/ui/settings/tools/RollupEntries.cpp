/*
 * Converts between stored strings of the form "first:::second" and entry pairs. Reading splits the
 * string and quotes the first part where needed; writing sorts by the first part and joins the two
 * again.
 */
#include "ui/settings/tools/RollupEntries.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace pelorin {

namespace {

// Space, "$", "_", square brackets and the single quote are not in the set.
bool isForbidden(char32_t c) {
    static const std::u32string forbidden = U"`~!@#%^&*()-+={}|\\/\":;<>?.\u2013,\u2014";
    return forbidden.find(c) != std::u32string::npos;
}

// Composing first makes the two encodings of an accented letter compare equal.
std::u32string scalars(const std::string& text) {
    const QList<uint> ucs4 = QString::fromStdString(text).normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace

// "lodash-es" becomes "'lodash-es'"; a name already in quotes is returned as is, so repeated calls
// add none.
std::string quoteIdentifierIfNeeded(const std::string& name) {
    if (!name.empty() && name.front() == '\'' && name.back() == '\'') return name;
    const QList<uint> ucs4 = QString::fromStdString(name).toUcs4();
    if (std::any_of(ucs4.begin(), ucs4.end(), [](uint c) { return isForbidden(static_cast<char32_t>(c)); }))
        return "'" + name + "'";
    return name;
}

RollupEntry RollupEntry::fromRawString(const std::string& raw) {
    RollupEntry entry;
    const std::size_t at = raw.find(":::");
    if (at == std::string::npos) {
        entry.first = quoteIdentifierIfNeeded(raw);
        return entry;
    }
    entry.first = quoteIdentifierIfNeeded(raw.substr(0, at));
    // Text after a second separator is dropped: "a:::b:::c" has at 1 and next 5, so the length is
    // 1 and second is "b".
    const std::size_t next = raw.find(":::", at + 3);
    entry.second = raw.substr(at + 3, next == std::string::npos ? std::string::npos : next - at - 3);
    return entry;
}

void RollupEntry::setFirst(const std::string& text) { first = quoteIdentifierIfNeeded(text); }

std::vector<RollupEntry> rollupEntriesFromStrings(const std::vector<std::string>& stored) {
    std::vector<RollupEntry> entries;
    entries.reserve(stored.size());
    for (const std::string& raw : stored) entries.push_back(RollupEntry::fromRawString(raw));
    return entries;
}

std::vector<std::string> stringifyRollupEntries(const std::vector<RollupEntry>& entries) {
    std::vector<RollupEntry> sorted = entries;
    // Stable, so entries with equal names keep their order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RollupEntry& a, const RollupEntry& b) {
        return scalars(a.first) < scalars(b.first);
    });
    std::vector<std::string> stored;
    stored.reserve(sorted.size());
    // The separator is written even when second is empty: "x" is stored as "x:::".
    for (const RollupEntry& e : sorted) stored.push_back(e.first + ":::" + e.second);
    return stored;
}

}  // namespace pelorin
