#include "packages/PackageRegistry.h"

#include <charconv>
#include <unordered_set>

#include "platform/Dates.h"

namespace pelorin {

namespace {

std::vector<std::string> componentsOf(const std::string& tag) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = tag.find('.', start);
        parts.push_back(tag.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// A whole decimal number: an optional sign, then digits only, in 64 bits.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    if (i == text.size()) return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    std::int64_t value = 0;
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int compareText(const std::string& a, const std::string& b) {
    // UTF-8 byte order is the order of the Unicode scalar values.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int PackageVersion::compareTags(const std::string& left, const std::string& right) {
    const std::vector<std::string> l = componentsOf(left);
    const std::vector<std::string> r = componentsOf(right);
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i >= r.size()) return 1;
        std::optional<std::int64_t> a = wholeNumber(l[i]);
        std::optional<std::int64_t> b = wholeNumber(r[i]);
        if (a && b) {
            if (*a != *b) return *a < *b ? -1 : 1;
            continue;
        }
        if (int c = compareText(l[i], r[i]); c != 0) return c;
    }
    if (l.size() < r.size()) return -1;
    return compareText(left, right);
}

bool PackageRegistryInfo::isStale(Date now) const {
    if (!fetchedAt) return true;
    return now.secondsSinceReferenceDate - fetchedAt->secondsSinceReferenceDate > stalenessInterval;
}


PackageRegistry& PackageRegistry::shared() {
    static PackageRegistry* registry = new PackageRegistry();
    return *registry;
}

PackageRegistry::PackageRegistry() { infoByName_.reserve(4000); }

const PackageRegistryInfo* PackageRegistry::info(const std::string& name) const {
    auto it = infoByName_.find(name);
    return it == infoByName_.end() ? nullptr : &it->second;
}

PackageRegistryInfo& PackageRegistry::infoCreatingIfNeeded(const std::string& name) {
    auto it = infoByName_.find(name);
    if (it == infoByName_.end()) it = infoByName_.emplace(name, PackageRegistryInfo(name)).first;
    return it->second;
}

std::vector<std::string> PackageRegistry::namesNeedingFetch(const std::vector<std::string>& names) const {
    return namesNeedingFetch(names, dateNow());
}

std::vector<std::string> PackageRegistry::namesNeedingFetch(const std::vector<std::string>& names,
                                                            Date now) const {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& name : names) {
        if (!seen.insert(name).second) continue;
        const PackageRegistryInfo* known = info(name);
        if (!known || known->isStale(now)) result.push_back(name);
    }
    return result;
}

void PackageRegistry::merge(const PackageRegistryInfo& info) { infoByName_.insert_or_assign(info.name, info); }

void PackageRegistry::merge(const std::vector<PackageRegistryInfo>& infos) {
    for (const PackageRegistryInfo& info : infos) merge(info);
}

}  // namespace pelorin
