#include "ui/settings/EnvironmentVariableItem.h"

#include <QString>

#include <algorithm>

namespace pelorin {

namespace {

bool isBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

std::string replacedAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
        out.append(text, at, found - at).append(to);
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

EnvironmentVariableItem::EnvironmentVariableItem(const std::string& name, std::string value)
    : name_(validatedName(name)), value_(std::move(value)) {}

std::string EnvironmentVariableItem::validatedName(const std::string& proposed) {
    const QString upper = QString::fromStdString(proposed).toUpper();
    std::string name;
    for (const QChar c : upper) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_') name.push_back(static_cast<char>(u));
    }
    if (name.empty()) return "UNDEFINED";
    if (name.front() >= '0' && name.front() <= '9') return "_" + name;
    return name;
}

std::string EnvironmentVariableItem::sanitizedValue(const std::string& value) {
    return replacedAll(replacedAll(value, ":::", "::"), ",,,", ",,");
}

EnvironmentVariableItem EnvironmentVariableItem::fromRawString(const std::string& raw) {
    const std::size_t separator = raw.find(":::");
    const std::string name = raw.substr(0, separator);
    std::string value = "undefined";
    if (separator != std::string::npos) {
        std::string rest = raw.substr(separator + 3);
        // Parts after the second are ignored.
        rest = rest.substr(0, rest.find(":::"));
        if (!isBlank(rest)) value = rest;
    }
    return EnvironmentVariableItem(name, value);
}

std::vector<EnvironmentVariableItem> EnvironmentVariableItem::entriesFromStrings(const std::vector<std::string>& raw) {
    std::vector<EnvironmentVariableItem> items;
    items.reserve(raw.size());
    for (const std::string& entry : raw) items.push_back(fromRawString(entry));
    return items;
}

std::vector<std::string> EnvironmentVariableItem::stringifyEntries(std::vector<EnvironmentVariableItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const EnvironmentVariableItem& a, const EnvironmentVariableItem& b) { return a.name_ < b.name_; });
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const EnvironmentVariableItem& item : items) out.push_back(item.name_ + ":::" + item.value_);
    return out;
}

}  // namespace pelorin
