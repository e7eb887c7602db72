#pragma once
// What the user approved on this computer of what arrives with projects:
// hook identifier to the approval hash of the script text
// (HookScript::approvalHash), and a project's external server address
// under its own key (ExternalServerApproval). The only model-controller
// state read off the main thread, so every access holds the lock and
// readers get a copy. Kept in "approvedHooks.plist", an XML property-list
// dictionary of strings.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pelorin {

class HookApprovals {
public:
    using Map = std::map<std::string, std::string>;

    static constexpr const char* fileName = "approvedHooks.plist";

    // Sets the hook's approval hash (replacing an earlier one). True when
    // that changed the map.
    bool approve(const std::string& uuid, const std::string& hash);
    // Removes the hook's approval; nothing when there is none. True when
    // that changed the map.
    bool forget(const std::string& uuid);
    Map copy() const;
    // Changed since it was last read or written.
    bool changedSinceRead() const;

    // Replaces the map with the file's dictionary; a missing, unreadable or
    // malformed file (anything but a dictionary of strings to strings) gives
    // no approvals. Returns whether the file was read.
    bool readFromFile(const std::filesystem::path& file);
    // Writes the map atomically as an XML property list. False, with
    // `error` filled, when it cannot be written.
    bool writeToFile(const std::filesystem::path& file, std::string* error = nullptr);

private:
    mutable std::mutex mutex_;
    Map map_;
    bool changed_ = false;
};

}  // namespace pelorin
