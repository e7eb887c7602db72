#pragma once
// One key of one user-defined language kept for new projects: the first
// dictionary of the "languageDefaultsUserDefined" array of the user defaults
// whose "fileExtension" equals the extension (without regard to case). An
// edit writes the whole array back with that key changed.
#include <string>

#include "ui/kit/BindingSource.h"

namespace pelorin {

class UserDefaults;

class UserLanguageEntrySource : public BindingSource {
public:
    UserLanguageEntrySource(UserDefaults& defaults, std::string extension, std::string key);
    Value value() const override;
    bool setValue(const Value& value) override;
    Subscription observe(std::function<void()> changed) override;

    // The array's key in the user defaults.
    static constexpr const char* arrayKey = "languageDefaultsUserDefined";

private:
    UserDefaults& defaults_;
    std::string extension_;
    std::string key_;
};

}  // namespace pelorin
