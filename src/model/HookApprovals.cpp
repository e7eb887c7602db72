/*
 * Holds the approvals as plain strings under one mutex, with a flag telling whether the map
 * differs from the file. Disk access happens outside the lock, which is taken just to copy the map
 * out or swap a new one in. The results of approve and forget tell the caller whether a write is
 * due.
 */
#include "model/HookApprovals.h"

#include "platform/Plist.h"
#include "platform/Value.h"

namespace pelorin {

bool HookApprovals::approve(const std::string& uuid, const std::string& hash) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = map_.try_emplace(uuid, hash);
    if (!inserted && it->second == hash) return false;
    // A new key already has its hash from try_emplace; the assignment matters when an existing key
    // gets a different one.
    it->second = hash;
    changed_ = true;
    return true;
}

bool HookApprovals::forget(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    if (!map_.erase(uuid)) return false;
    changed_ = true;
    return true;
}

HookApprovals::Map HookApprovals::copy() const {
    std::lock_guard lock(mutex_);
    return map_;
}

bool HookApprovals::changedSinceRead() const {
    std::lock_guard lock(mutex_);
    return changed_;
}

bool HookApprovals::readFromFile(const std::filesystem::path& file) {
    Map read;
    bool ok = false;
    if (std::optional<Value> v = readPlistFile(file); v && v->isDictionary()) {
        ok = true;
        for (const auto& [key, value] : *v->dictionaryPtr()) {
            if (!value.isString()) {
                ok = false;
                break;
            }
            read.emplace(key, *value.stringPtr());
        }
        // One value that is not a string voids the whole file: with "H1" as text and "H2" as 7,
        // "H1" is dropped too.
        if (!ok) read.clear();
    }
    std::lock_guard lock(mutex_);
    map_ = std::move(read);
    changed_ = false;
    return ok;
}

bool HookApprovals::writeToFile(const std::filesystem::path& file, std::string* error) {
    Value::Dictionary dict;
    for (const auto& [uuid, hash] : copy()) dict.emplace(uuid, Value(hash));
    // Leaves changed_ set, so the write can be repeated.
    if (!writePlistFile(file, Value(std::move(dict)), PlistFormat::Xml, error)) return false;
    std::lock_guard lock(mutex_);
    changed_ = false;
    return true;
}

}  // namespace pelorin
