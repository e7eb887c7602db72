#pragma once
// The engines folder: the tools the build steps run (node and the npm tool
// packages, Dart Sass, the TypeScript compiler, links to the system's image
// optimisers and template compilers), where each one is, and the two ways of
// reading a component's version: from its package manifest, or by running it.
//
// Paths of resources are written as below the application's resources, for
// example "engines/node_modules/less": the leading "engines" stands for the
// engines folder wherever it is. An absolute path is taken as it is.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/AlertService.h"
#include "platform/Task.h"

namespace pelorin {

class BundledTools {
public:
    BundledTools() = delete;

    // The version text when none can be read.
    static constexpr const char* unknownVersion = "Unknown";

    // The engines folder, found once per process: $PELORIN_ENGINES when set,
    // else <prefix>/lib/pelorin/engines beside the installed program, else
    // the source tree's engines/ folder.
    static const std::filesystem::path& enginesFolder();
    // The lookup itself: `overridden` is $PELORIN_ENGINES (empty when unset),
    // `executable` the running program, `sourceTree` the checkout (empty for
    // an installed build).
    static std::filesystem::path findEnginesFolder(const std::string& overridden,
                                                   const std::filesystem::path& executable,
                                                   const std::filesystem::path& sourceTree);

    // engines/node/node, and engines/node_modules (whether or not it exists).
    static const std::string& nodeExecutablePath();
    static const std::string& nodeModulesFolderPath();

    // The path of a resource ("engines/..." or absolute), as a text.
    static std::string resourcePath(const std::string& folder);

    // The path of the tool `name` (with the extension `type` when given) in
    // `folder`; when nothing is there, the missing-components alert naming
    // `description`, and the empty text.
    static std::string pathForTool(const std::string& name, const std::optional<std::string>& type,
                                   const std::string& folder, const std::string& description);

    // The native TypeScript compiler and the template compilers (empty text
    // with the alert when missing), and how the alert names them.
    static constexpr const char* typeScriptCompilerDescription = "TypeScript's compiler";
    static constexpr const char* hamlDescription = "the Haml compiler";
    static constexpr const char* slimDescription = "the Slim compiler";
    static std::string typeScriptCompilerPath();
    static std::string hamlPath();
    static std::string slimPath();

    // The "version" of the package.json in `folder`; "Unknown" and a line on
    // standard output when it cannot be read.
    static std::string packageVersion(const std::string& folder, const std::string& description);

    // What the tool prints on standard output for `arguments`, trimmed, with
    // every occurrence of `prefix` removed; "Unknown" when the path is empty,
    // the tool fails or prints nothing (a line on standard output when it
    // cannot be started). Runs with the application's own environment and
    // blocks the calling thread.
    static std::string reportedVersionBlocking(const std::string& executablePath,
                                               const std::vector<std::string>& arguments = {"--version"},
                                               const std::string& prefix = "",
                                               const std::string& description = "");

    // The environment every tool of a build gets: `base` (the application's
    // own), with PATH beginning with the engines' git folders (when present)
    // and its node folder, NODE_PATH ending with the engines' node_modules,
    // BROWSERSLIST_IGNORE_OLD_DATA set to TRUE, then `projectVariables` on
    // top (a PATH among them goes in front of PATH). Empty PATH and
    // NODE_PATH entries are dropped: an empty entry would mean the current
    // folder.
    static std::map<std::string, std::string> launchEnvironment(
        const std::map<std::string, std::string>& base,
        const std::vector<std::pair<std::string, std::string>>& projectVariables = {});
    // The same with the tools of the engines folder at `engines`.
    static std::map<std::string, std::string> launchEnvironment(
        const std::filesystem::path& engines, const std::map<std::string, std::string>& base,
        const std::vector<std::pair<std::string, std::string>>& projectVariables);

    // Keeps the lookups of packages by name of every node started with
    // `environment` (the project's build tools and what they load) to the
    // folders a lookup of the project's may search: node's own lookup walks
    // the node_modules of every folder up to "/", of which those above the
    // project and above `engines` may be anyone's. NODE_OPTIONS gets a
    // --require of the engines' templates/packageFolders.js in front of what
    // it holds, and PELORIN_PACKAGE_FOLDERS the project and engines folders
    // with the node_modules folders above them that NodeModulesFolders
    // trusts, as JSON. Nothing changes when the script is missing.
    static void keepPackageLookupsToTrustedFolders(std::map<std::string, std::string>& environment,
                                                   const std::filesystem::path& engines,
                                                   const std::string& projectRoot);

    // Has every node started with `environment` write the files it writes
    // directly in `folderPath` through its descriptor `fd`, the folder opened
    // for it: NODE_OPTIONS gets a --require of the engines'
    // templates/outputFolder.js in front of what it holds, and
    // PELORIN_OUTPUT_FOLDER the folder's path and the descriptor, as JSON.
    // Nothing changes when the script is missing.
    static void writeThroughOpenedFolder(std::map<std::string, std::string>& environment,
                                         const std::filesystem::path& engines, const std::string& folderPath,
                                         int fd);

    // The text of the missing-components alert for `description`.
    static std::string missingComponentText(const std::string& description);
    // Asks the "Critical Components Are Missing" alert ("OK", "Open
    // Website") through AlertService, from any thread; the second answer
    // opens the product's website. Without a window it is written to
    // standard error as an alert answered "OK".
    static void showMissingComponentsError(const std::string& informativeText);
    static AlertRequest missingComponentsAlert(const std::string& informativeText);
};

}  // namespace pelorin
