/*
 * Builds and looks up the keys under which approvals are kept, and holds two process-wide
 * pointers: the approvals in effect and the keeper that asks the user. Neither pointer is owned,
 * so whoever sets one has to resign it before the object goes away. One mutex guards both.
 */
#include "model/ApprovalKeys.h"

#include "model/HookApprovalKeeper.h"

#include <mutex>

namespace pelorin {

namespace {

constexpr const char* kScriptPrefix = "script:";

std::mutex& inEffectMutex() {
    static std::mutex mutex;
    return mutex;
}

const HookApprovals*& inEffectApprovals() {
    static const HookApprovals* approvals = nullptr;
    return approvals;
}

HookApprovalKeeper*& keeperInEffect() {
    static HookApprovalKeeper* keeper = nullptr;
    return keeper;
}

}  // namespace

std::string ApprovalKeys::scriptKey(const std::string& projectUUID, const std::string& scriptUUID) {
    // A project's identifier holds no colon: the key reads one way only.
    return kScriptPrefix + projectUUID + ":" + scriptUUID;
}

std::optional<std::string> ApprovalKeys::scriptApproval(const HookApprovals::Map& approved,
                                                        const std::string& projectUUID,
                                                        const std::string& scriptUUID) {
    // Without a project the key would be "script::" and the script's identifier, which ties the
    // approval to no project.
    if (projectUUID.empty()) return std::nullopt;
    auto found = approved.find(scriptKey(projectUUID, scriptUUID));
    if (found == approved.end()) return std::nullopt;
    return found->second;
}

// True for the known prefixes at the very start of the key; a bare script identifier gives false.
// A new kind of project key has to be added to this list.
bool ApprovalKeys::isProjectBound(const std::string& key) {
    for (const char* prefix :
         {kScriptPrefix, "externalServerAddress:", "environmentVariables:", "npmScripts:", "projectCode:"})
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

void ApprovalKeys::setInEffect(const HookApprovals* approvals) {
    std::lock_guard lock(inEffectMutex());
    inEffectApprovals() = approvals;
}

void ApprovalKeys::resignInEffect(const HookApprovals* approvals) {
    std::lock_guard lock(inEffectMutex());
    // Only the current holder is cleared: if A is set, then B, and A resigns afterwards, B stays
    // in effect.
    if (inEffectApprovals() == approvals) inEffectApprovals() = nullptr;
}

HookApprovals::Map ApprovalKeys::inEffect() {
    std::lock_guard lock(inEffectMutex());
    // The copy is made under the lock, so resignInEffect waits for it and the caller's map does
    // not depend on the approvals living on.
    return inEffectApprovals() ? inEffectApprovals()->copy() : HookApprovals::Map();
}

void ApprovalKeys::setKeeperInEffect(HookApprovalKeeper* keeper) {
    std::lock_guard lock(inEffectMutex());
    keeperInEffect() = keeper;
}

void ApprovalKeys::resignKeeperInEffect(HookApprovalKeeper* keeper) {
    std::lock_guard lock(inEffectMutex());
    if (keeperInEffect() == keeper) keeperInEffect() = nullptr;
}

void ApprovalKeys::askToRunProjectCode(const std::string& key, const std::string& hash,
                                       const std::string& text) {
    HookApprovalKeeper* keeper = nullptr;
    {
        // The lock covers only reading the pointer. The mutex is not recursive, so a question that
        // led back to inEffect() on this thread with the lock held would block on itself.
        std::lock_guard lock(inEffectMutex());
        keeper = keeperInEffect();
    }
    if (keeper) keeper->askToRunProjectCode(key, hash, text);
}

}  // namespace pelorin
