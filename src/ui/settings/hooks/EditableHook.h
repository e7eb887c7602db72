#pragma once
// A hook as the Hooks page edits it, whether a project's hook in the model
// (its edits reach the configuration file and approve its script) or one
// of the default hooks of new projects kept in memory until the page saves
// them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Predicate.h"

namespace pelorin {

class LPHook;
struct LPDefaultHookPlaceholder;

class EditableHook {
  public:
    virtual ~EditableHook() = default;

    static std::unique_ptr<EditableHook> of(LPHook* hook);
    // The placeholder must outlive the result.
    static std::unique_ptr<EditableHook> of(LPDefaultHookPlaceholder* placeholder);

    virtual std::string uuid() const = 0;
    virtual std::string name() const = 0;
    virtual void setName(const std::string& name) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool expanded() const = 0;
    virtual void setExpanded(bool expanded) = 0;
    // 1 /bin/sh, 2 /bin/zsh; other values do not run.
    virtual std::int64_t scriptType() const = 0;
    virtual void setScriptType(std::int64_t type) = 0;
    virtual std::string script() const = 0;
    virtual void setScript(const std::string& script) = 0;
    // None when it cannot be read.
    virtual std::optional<Predicate> condition() const = 0;
    virtual void setCondition(const Predicate& condition) = 0;
    virtual std::int64_t runOrder() const = 0;
    virtual void setRunOrder(std::int64_t order) = 0;
    // The project's hook; none for a default hook.
    virtual LPHook* projectHook() const { return nullptr; }
};

}  // namespace pelorin
