#pragma once
// One environment variable of a project's list, and the list's stored form:
// strings of a name, ":::" and a value ("NODE_ENV:::production"), written
// sorted by name. A name holds only "A"-"Z", "0"-"9" and "_" and does not
// begin with a digit; the name rule makes any text such a name.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class EnvironmentVariableItem {
public:
    EnvironmentVariableItem(const std::string& name, std::string value);
    // Parses a stored entry: the name through the name rule, the value
    // "undefined" when missing or blank.
    static EnvironmentVariableItem fromRawString(const std::string& raw);

    const std::string& name() const { return name_; }
    void setName(const std::string& proposed) { name_ = validatedName(proposed); }
    const std::string& value() const { return value_; }
    void setValue(std::string value) { value_ = std::move(value); }
    // "$" and the name.
    std::string displayName() const { return "$" + name_; }

    // Upper-cased (full case mapping), every character but A-Z, 0-9 and
    // "_" removed, "UNDEFINED" when nothing is left, "_" in front of a
    // leading digit.
    static std::string validatedName(const std::string& proposed);
    // What a typed value becomes: ":::" and ",,," cannot occur in it.
    static std::string sanitizedValue(const std::string& value);

    static std::vector<EnvironmentVariableItem> entriesFromStrings(const std::vector<std::string>& raw);
    // Sorted by name (stable), each as name + ":::" + value.
    static std::vector<std::string> stringifyEntries(std::vector<EnvironmentVariableItem> items);

private:
    std::string name_;
    std::string value_;
};

}  // namespace pelorin
