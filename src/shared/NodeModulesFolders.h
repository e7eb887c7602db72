#pragma once
// Where a stylesheet or a script of a project is looked up as a package:
// the "node_modules" folders of the project, and those above it that only
// this user could have put there. A folder above the project may belong to
// anyone (a project under /tmp shares /tmp with every local user), and a
// package found there is run or copied into outputs as the project's own;
// so one above the project counts only as git counts a repository: when
// this user owns it and nobody else may write to it, and the same for every
// folder between it and the project. A project inside a monorepo of its
// user's still finds the packages of the monorepo's root.
#include <string>
#include <vector>

namespace pelorin {

struct NodeModulesFolders {
    // The "node_modules" folders a lookup from `folder` searches, nearest
    // first: that of `folder` and of every folder above it up to
    // `projectRoot` (whether they exist or not), then, above the project,
    // each that exists and is trusted, in a folder that is trusted, up to
    // the first folder that is not. With an empty `projectRoot`, or a
    // `folder` outside it, every folder is held to the rule.
    static std::vector<std::string> lookedUpFrom(const std::string& folder, const std::string& projectRoot);

    // Whether the folder (links followed) is a folder that this user owns
    // and that no other user may write to: not others, and not its group
    // unless that is the user's own group (theirs alone, as a umask of 002
    // leaves folders).
    static bool isTrusted(const std::string& folder);
};

}  // namespace pelorin
