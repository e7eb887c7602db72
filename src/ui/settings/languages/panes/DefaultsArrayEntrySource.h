#pragma once
// One key of one dictionary of an array kept in the user defaults: the first
// dictionary whose `matchKey` holds the text `matchValue` (compared without
// regard to case, or exactly). An edit writes the whole array back with that
// key changed. The user-defined languages of new projects are found by
// "fileExtension", their WebP presets by "uuidString".
#include <string>

#include "ui/kit/BindingSource.h"

namespace pelorin {

class UserDefaults;

class DefaultsArrayEntrySource : public BindingSource {
public:
    DefaultsArrayEntrySource(UserDefaults& defaults, std::string arrayKey, std::string matchKey,
                             std::string matchValue, bool ignoringCase, std::string key);
    Value value() const override;
    bool setValue(const Value& value) override;
    Subscription observe(std::function<void()> changed) override;

    // Whether `entry` is a dictionary whose `matchKey` holds `matchValue`.
    static bool matches(const Value& entry, const std::string& matchKey, const std::string& matchValue,
                        bool ignoringCase);

private:
    UserDefaults& defaults_;
    std::string arrayKey_;
    std::string matchKey_;
    std::string matchValue_;
    bool ignoringCase_;
    std::string key_;
};

}  // namespace pelorin
