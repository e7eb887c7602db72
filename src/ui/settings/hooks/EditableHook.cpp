/*
 * Two adapters present one hook interface to the Hooks page. One forwards to a hook in the
 * project's model, where an unset field reads as a default and a write is made only when the value
 * differs. The other reads and writes the fields of a placeholder directly. Both store the
 * condition as archived bytes, decoded when read and encoded when set. Neither owns what it wraps,
 * so the wrapped object has to outlive the adapter.
 */
#include "ui/settings/hooks/EditableHook.h"

#include <string_view>

#include "model/Entities.h"
#include "model/HookSync.h"
#include "platform/KeyedArchive.h"

namespace pelorin {

namespace {

// Absent and empty bytes both read as no condition, so the decoder is not given an empty view. The
// view borrows the bytes for the length of the call only.
std::optional<Predicate> unarchived(const std::optional<Bytes>& bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    return unarchivePredicate(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

class ProjectHook final : public EditableHook {
  public:
    explicit ProjectHook(LPHook* hook) : h_(hook) {}
    std::string uuid() const override { return h_->uuidString().value_or(""); }
    std::string name() const override { return h_->name().value_or(""); }
    void setName(const std::string& v) override {
        // The comparison is with the optional itself, not with the "" that name() shows: an unset
        // name still takes an empty string, while an equal name causes no write to the model. The
        // other setters follow the same pattern.
        if (h_->name() != v) h_->setName(v);
    }
    bool enabled() const override { return h_->enabled().value_or(false); }
    void setEnabled(bool v) override {
        if (h_->enabled() != v) h_->setEnabled(v);
    }
    bool expanded() const override { return h_->expanded().value_or(false); }
    void setExpanded(bool v) override {
        if (h_->expanded() != v) h_->setExpanded(v);
    }
    std::int64_t scriptType() const override { return h_->scriptType().value_or(1); }
    void setScriptType(std::int64_t v) override {
        if (h_->scriptType() != v) h_->setScriptType(v);
    }
    std::string script() const override { return h_->scriptSourceString().value_or(""); }
    void setScript(const std::string& v) override {
        if (h_->scriptSourceString() != v) h_->setScriptSourceString(v);
    }
    std::optional<Predicate> condition() const override { return unarchived(h_->predicate()); }
    void setCondition(const Predicate& p) override {
        // Compares decoded conditions, so equal ones with different archived bytes are not
        // rewritten. A stored condition that cannot be read is none, which equals no p, and so
        // gets replaced.
        if (condition() == p) return;
        // When archiving fails, the stored condition stays as it was.
        if (std::optional<Bytes> bytes = archivePredicate(p)) h_->setPredicate(*bytes);
    }
    std::int64_t runOrder() const override { return h_->runOrder().value_or(0); }
    void setRunOrder(std::int64_t v) override {
        if (h_->runOrder() != v) h_->setRunOrder(v);
    }
    LPHook* projectHook() const override { return h_; }

  private:
    LPHook* h_;
};

class DefaultHook final : public EditableHook {
  public:
    explicit DefaultHook(LPDefaultHookPlaceholder* p) : p_(p) {}
    std::string uuid() const override { return p_->uuidString; }
    std::string name() const override { return p_->name; }
    void setName(const std::string& v) override { p_->name = v; }
    bool enabled() const override { return p_->enabled; }
    void setEnabled(bool v) override { p_->enabled = v; }
    bool expanded() const override { return p_->expanded; }
    void setExpanded(bool v) override { p_->expanded = v; }
    std::int64_t scriptType() const override { return p_->scriptType; }
    void setScriptType(std::int64_t v) override { p_->scriptType = v; }
    std::string script() const override { return p_->scriptSourceString; }
    void setScript(const std::string& v) override { p_->scriptSourceString = v; }
    std::optional<Predicate> condition() const override { return unarchived(p_->predicate); }
    void setCondition(const Predicate& p) override {
        if (std::optional<Bytes> bytes = archivePredicate(p)) p_->predicate = *bytes;
    }
    std::int64_t runOrder() const override { return p_->runOrder; }
    void setRunOrder(std::int64_t v) override { p_->runOrder = v; }

  private:
    LPDefaultHookPlaceholder* p_;
};

}  // namespace

// A null hook gives a null result, so callers must test it before use.
std::unique_ptr<EditableHook> EditableHook::of(LPHook* hook) {
    return hook ? std::make_unique<ProjectHook>(hook) : nullptr;
}

std::unique_ptr<EditableHook> EditableHook::of(LPDefaultHookPlaceholder* placeholder) {
    return placeholder ? std::make_unique<DefaultHook>(placeholder) : nullptr;
}

}  // namespace pelorin
