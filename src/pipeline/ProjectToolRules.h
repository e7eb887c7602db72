#pragma once
// What the tools a project's build starts may read and write: the system's
// files (see ReadSandbox), the engines and node's own install, the project's
// folder, its enabled frameworks, the node_modules folders above the project
// that package lookups trust, and the build's folder of intermediate files.
// A tool a run starts writes only into the folders of that run's outputs and
// into a scratch folder of its own (`narrowed`); the version control folders
// and settings files in those folders stay read-only, and the folders of the
// application's and the session's sockets are hidden (see ToolNamespaces).
// Every folder is taken by its real path, so a link inside the project that
// leads out gives nothing outside. The package manager and the user's own
// hooks and build steps run without these rules.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ReadSandbox.h"

namespace pelorin {

struct ProjectToolRules {
    static ToolRules of(const std::filesystem::path& enginesFolder, const std::string& projectRoot,
                        const std::vector<std::string>& frameworkFolders,
                        const std::filesystem::path& intermediateFolder);

    // Puts the rules into a tool's environment, for the launcher; where the
    // kernel keeps no rules, or there is no launcher, the tools run as they
    // are (said once in the log).
    static void give(std::map<std::string, std::string>& environment, const ToolRules& rules);
    // Takes them out again, for a program that runs without them.
    static void takeAway(std::map<std::string, std::string>& environment);

    // Keeps the tool whose environment holds rules to writing into
    // `writesInto` (folders; those missing, and those whose real path lies
    // outside the folders the rules let it write, are left out) and
    // `scratch`, its
    // own private folder, which becomes its home and temporary folder too;
    // the variables that name the desktop's, the session's or the
    // application's folders and sockets are taken out. Nothing happens to an
    // environment without rules.
    static void narrow(std::map<std::string, std::string>& environment,
                       const std::vector<std::string>& writesInto, const std::filesystem::path& scratch);

    // What in `folder` a tool must not change although it may write there:
    // version control's folders and settings, the project's configuration
    // file, editors' and shells' project settings; those that exist.
    static std::vector<std::string> keptAsTheyAreIn(const std::string& folder);

    // Whether the tools run kept to the rules: the kernel keeps them, and
    // the tools start through the launcher that enters them.
    static bool keepTools();
};

}  // namespace pelorin
