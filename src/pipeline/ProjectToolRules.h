#pragma once
// What the tools a project's build starts may read and write: the system's
// files (see ReadSandbox), the engines and node's own install, the project's
// folder, its enabled frameworks, the node_modules folders above the project
// that package lookups trust, and the build's folder of intermediate files.
// They write only into the project's folder and that intermediate folder.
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

    // Whether the tools run kept to the rules: the kernel keeps them, and
    // the tools start through the launcher that enters them.
    static bool keepTools();
};

}  // namespace pelorin
