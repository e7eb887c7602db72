/*
 * Works out which of a project's variable entries its tools are given, by comparing a hash of the
 * entries with the one held under the project's key. The entries are read from the settings, those
 * naming the build environment are left out, and the rest are hashed as one text. The approval to
 * be stored and the check against the stored ones go through that same hash, so a stored approval
 * matches until an entry that counts is changed, added, removed or moved. Nothing is stored here:
 * callers pass in the map of approvals.
 */
#include "model/EnvironmentVariableApproval.h"

#include "model/Entities.h"
#include "model/ProjectConfigFile.h"

namespace pelorin {

namespace {

constexpr const char* kSeparator = ":::";

// A project without settings and settings without a list both read as no entries.
std::vector<std::string> entriesOf(const LPProject& project) {
    LPProjectSettings* settings = project.settings();
    if (!settings) return {};
    return settings->environmentVariableEntries().value_or(std::vector<std::string>{});
}

// The whole entry is compared, case included, so "NODE_ENV:::Production" or "NODE_ENV:::test"
// needs approval like any other variable.
bool namesBuildEnvironment(const std::string& entry) {
    return entry == "NODE_ENV:::production" || entry == "NODE_ENV:::development";
}

}  // namespace

std::string EnvironmentVariableApproval::approvalKey(const std::string& projectUUID) {
    return "environmentVariables:" + projectUUID;
}

std::vector<std::string> EnvironmentVariableApproval::entriesNeedingApproval(const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    for (const std::string& entry : entries)
        if (!namesBuildEnvironment(entry)) out.push_back(entry);
    return out;
}

std::string EnvironmentVariableApproval::approvalHash(const std::vector<std::string>& entries) {
    const std::vector<std::string> needing = entriesNeedingApproval(entries);
    // The empty hash is the sign for "nothing to approve" that awaitsApproval tests for.
    if (needing.empty()) return {};
    // Each entry with its length in front: no two lists read the same.
    std::string text;
    // "A:::1" and "B:::2" give "5:A:::15:B:::2", while the single entry "A:::1\nB:::2" starts with
    // "11:", so approving the one does not approve the other.
    for (const std::string& entry : needing) text.append(std::to_string(entry.size())).append(":").append(entry);
    return HookScript::approvalHash(text);
}

std::optional<std::pair<std::string, std::string>> EnvironmentVariableApproval::currentApproval(
    const LPProject& project) {
    std::optional<std::string> uuid = project.uuid();
    if (!uuid || uuid->empty()) return std::nullopt;
    // The hash is "" here when no entry needs approval; the pair is returned all the same.
    return std::make_pair(approvalKey(*uuid), approvalHash(entriesOf(project)));
}

bool EnvironmentVariableApproval::awaitsApproval(const LPProject& project, const HookApprovals::Map& approved) {
    const std::string hash = approvalHash(entriesOf(project));
    // Tested before the identifier, so that a project with nothing to approve does not wait for
    // want of one.
    if (hash.empty()) return false;
    std::optional<std::string> uuid = project.uuid();
    // Without an identifier there is no key to look under, so the entries stay held.
    if (!uuid || uuid->empty()) return true;
    auto found = approved.find(approvalKey(*uuid));
    return found == approved.end() || found->second != hash;
}

std::vector<std::string> EnvironmentVariableApproval::entriesInEffect(const LPProject& project,
                                                                      const HookApprovals::Map& approved) {
    std::vector<std::string> entries = entriesOf(project);
    // An approval covers the list as a whole: one changed entry holds back every entry that needs
    // approval, not just the changed one.
    if (!awaitsApproval(project, approved)) return entries;
    std::vector<std::string> out;
    for (const std::string& entry : entries)
        if (namesBuildEnvironment(entry)) out.push_back(entry);
    return out;
}

// Looks at no approvals, so an approved project's names are listed too; awaitsApproval tells
// whether they are held.
std::vector<std::string> EnvironmentVariableApproval::heldNames(const LPProject& project) {
    std::vector<std::string> names;
    for (const std::string& entry : entriesNeedingApproval(entriesOf(project))) {
        // Without a separator, find gives npos and the whole entry is the name. An entry that
        // starts with the separator has an empty name and is left out below.
        std::string name = entry.substr(0, entry.find(kSeparator));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace pelorin
