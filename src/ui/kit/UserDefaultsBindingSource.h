#pragma once
// A user default as a binding's value ("values.<key>" in a binding).
#include <string>

#include "ui/kit/BindingSource.h"

namespace pelorin {

class UserDefaults;

class UserDefaultsBindingSource : public BindingSource {
public:
    UserDefaultsBindingSource(UserDefaults& defaults, std::string key);
    Value value() const override;
    bool setValue(const Value& value) override;
    Subscription observe(std::function<void()> changed) override;

private:
    UserDefaults& defaults_;
    std::string key_;
};

}  // namespace pelorin
