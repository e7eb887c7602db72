/*
 * Builds the list of package folders by walking from a start folder towards "/". Inside the
 * project each step is added without looking at the disk; above it, ownership and mode bits decide
 * both whether the walk goes on and whether a folder is listed.
 */
#include "shared/NodeModulesFolders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/PathContainment.h"

namespace pelorin {

namespace {

// "/a" gives "/", and "/" gives itself, so a loop over parents needs its own stop at "/".
std::string parentOf(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string modulesIn(const std::string& folder) {
    return (folder == "/" ? std::string() : folder) + "/node_modules";
}

// `folder` without trailing slashes ("/" stays).
std::string trimmed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Whether the group is this user's own: the user's primary group, with no
// other user named as its member (the group a user gets of their own, whose
// folders a umask of 002 leaves group-writable).
bool isOwnGroup(gid_t gid) {
    if (gid != ::getegid()) return false;
    // The entry's strings live in this buffer, so the user lookup below gets a second one. An
    // entry too large for it makes the call fail, which counts as not the user's own group.
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    passwd user{};
    passwd* me = nullptr;
    std::vector<char> userBuffer(16384);
    if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) != 0 || !me) return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, me->pw_name) != 0) return false;
    return true;
}

}  // namespace

bool NodeModulesFolders::isTrusted(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH)) return false;
    // The group database is asked only when the group may write: 0755 passes without it, 0775
    // needs it.
    return !(st.st_mode & S_IWGRP) || isOwnGroup(st.st_gid);
}

std::vector<std::string> NodeModulesFolders::lookedUpFrom(const std::string& start,
                                                          const std::string& projectRoot) {
    std::vector<std::string> folders;
    // The walk below ends on string equality, so a trailing slash left on the root would keep it
    // from ever matching.
    const std::string root = trimmed(projectRoot);
    std::string folder = trimmed(start);
    if (folder.empty() || folder.front() != '/') return folders;
    if (liesIn(folder, root)) {
        while (folder != root) {
            folders.push_back(modulesIn(folder));
            folder = parentOf(folder);
        }
        folders.push_back(modulesIn(root));
        if (root == "/") return folders;
        folder = parentOf(root);
    }
    for (;; folder = parentOf(folder)) {
        // An untrusted folder ends the walk, while an untrusted or absent node_modules is merely
        // left out and the walk continues.
        if (!isTrusted(folder)) break;
        const std::string modules = modulesIn(folder);
        if (isTrusted(modules)) folders.push_back(modules);
        if (folder == "/") break;
    }
    return folders;
}

}  // namespace pelorin
