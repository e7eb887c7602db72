#pragma once
// The variables of one Kit compilation, shared by the file being compiled
// and every file it imports at any depth. Names are the lower-cased keyword
// with its sigil ("$title" and "@title" are two variables). A value is text,
// or explicitly empty (declared as "nil"), which inserts nothing.
#include <optional>
#include <string>
#include <unordered_map>

namespace pelorin {

struct KitVariableValue {
    bool isExplicitNil = false;
    std::string text;

    static KitVariableValue explicitNil() { return {true, {}}; }
    static KitVariableValue fromText(std::string text) { return {false, std::move(text)}; }
};

class KitVariableStore {
  public:
    // A later declaration of the same name replaces the earlier value.
    void set(const std::string& name, KitVariableValue value) { values_[name] = std::move(value); }
    const KitVariableValue* find(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? nullptr : &it->second;
    }
    std::size_t size() const { return values_.size(); }

  private:
    std::unordered_map<std::string, KitVariableValue> values_;
};

}  // namespace pelorin
