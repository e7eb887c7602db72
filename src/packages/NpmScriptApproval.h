#pragma once
// npm runs the lifecycle scripts (preinstall, install, postinstall, prepare
// ...) of the package.json it installs from and of every package it
// installs, a `file:` dependency's included: a stranger's package.json would
// run code of the stranger's choosing at "Install From package.json". Like a
// project's environment variables, running them is approved per project on
// this computer (kept with the hooks' approvals): the approval is the hash of
// the scripts the project's package.json and its `file:` dependencies inside
// the project name, under a key of the project's own identifier, so that a
// pull that changes them is asked about again. Until approved, npm runs with
// `--ignore-scripts` and the log names the packages whose scripts did not
// run.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/HookApprovals.h"

namespace pelorin {

class LPProject;

class NpmScriptApproval {
public:
    // A package and the lifecycle scripts of it that an install runs:
    // (script name, its command), in the order npm runs them.
    struct PackageScripts {
        std::string package;
        std::vector<std::pair<std::string, std::string>> scripts;
        bool operator==(const PackageScripts&) const = default;
    };

    // "npmScripts:" and the project's identifier.
    static std::string approvalKey(const std::string& projectUUID);

    // The lifecycle scripts in a package.json's text; with a binding.gyp
    // beside it (`hasBindingGyp`) and no install script of its own, the
    // "node-gyp rebuild" npm runs for it.
    static std::vector<std::pair<std::string, std::string>> lifecycleScripts(std::string_view manifestText,
                                                                             bool hasBindingGyp = false);

    // Those of the package.json in `npmFolder` and of its `file:`
    // dependencies that are folders inside `projectRoot` (nothing outside
    // the project is read); packages without any are left out.
    static std::vector<PackageScripts> scriptsToRun(const std::string& npmFolder,
                                                    const std::string& projectRoot);

    // The approval of exactly these scripts (also of none).
    static std::string approvalHash(const std::vector<PackageScripts>& scripts);
    // The key and hash approving `scripts` for the project; absent when the
    // project has no identifier.
    static std::optional<std::pair<std::string, std::string>> currentApproval(
        const LPProject& project, const std::vector<PackageScripts>& scripts);
    static bool isApproved(const LPProject& project, const std::vector<PackageScripts>& scripts,
                           const HookApprovals::Map& approved);

    // What is installed in `npmFolder`'s node_modules, as npm's lock file
    // there says: each package's place and what it was installed from. Read
    // before a run, to tell what the run added or changed.
    using InstalledPackages = std::map<std::string, std::string>;
    static InstalledPackages installedPackages(const std::string& npmFolder);

    // After a run without scripts: the packages in `npmFolder` whose scripts
    // npm would have run, each with the names of those scripts when known
    // ("dep (preinstall, postinstall)"): the folder's own package when
    // `ownScriptsRun` (an install from its package.json), and those the run
    // added or changed since `before` that npm's lock file marks as having
    // install scripts, or whose package.json (inside `projectRoot`) names any.
    static std::vector<std::string> packagesWithScripts(const std::string& npmFolder,
                                                        const std::string& projectRoot,
                                                        const InstalledPackages& before, bool ownScriptsRun);

    // The alert's text naming the scripts that would run.
    static std::string alertText(const std::string& projectName, const std::vector<PackageScripts>& scripts);
    // The log's line naming the packages whose scripts did not run.
    static std::string notRunMessage(const std::vector<std::string>& packages);
};

}  // namespace pelorin
