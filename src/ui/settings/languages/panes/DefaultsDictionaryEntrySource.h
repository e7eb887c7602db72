#pragma once
// One key of a dictionary kept in the user defaults as a binding's value
// ("selection.<key>" over "values.<dictionary>"): an edit writes the whole
// dictionary back with that key changed and the others as they were.
#include <string>

#include "ui/kit/BindingSource.h"

namespace pelorin {

class UserDefaults;

class DefaultsDictionaryEntrySource : public BindingSource {
public:
    DefaultsDictionaryEntrySource(UserDefaults& defaults, std::string dictionaryKey, std::string key);
    Value value() const override;
    bool setValue(const Value& value) override;
    Subscription observe(std::function<void()> changed) override;

private:
    UserDefaults& defaults_;
    std::string dictionaryKey_;
    std::string key_;
};

}  // namespace pelorin
