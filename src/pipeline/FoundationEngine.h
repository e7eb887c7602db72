#pragma once
// Installs Foundation into a project folder: clones the repository of
// Foundation's site template with git, removes the clone's git metadata,
// installs the template's npm packages with the engines folder's node and
// npm, and deletes template files that a project does not want. Only
// https:// addresses and folders on this computer are cloned (never git://
// or ssh); $PELORIN_FOUNDATION_REPOSITORY replaces the address. Main
// thread; the folder work and the tools run elsewhere.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "pipeline/PackageFrameworkActions.h"
#include "pipeline/ToolRunner.h"

namespace pelorin {

class FrameworkActionResult;
class LPProject;

class FoundationEngine {
public:
    static constexpr const char* repositoryVariable = "PELORIN_FOUNDATION_REPOSITORY";
    static constexpr const char* defaultRepository = "https://github.com/zurb/foundation-sites-template.git";

    FoundationEngine();

    // The address to clone: $PELORIN_FOUNDATION_REPOSITORY when set, else
    // the template's public address.
    static std::string repositoryAddress();
    // Whether git may clone from the address: https:// addresses and
    // absolute paths or file:// addresses of this computer. Otherwise the
    // reason, for the user.
    static std::optional<std::string> refusalOfAddress(const std::string& address);

    using Finished = std::function<void(std::shared_ptr<FrameworkActionResult>)>;
    // Returns at once; `finished` hears of the result on the main thread,
    // exactly once.
    void installFoundation(FoundationInstallType kind, LPProject& project, bool deleteAllExistingItems,
                           const std::map<std::string, std::string>& launchEnvironment, Finished finished);

    const std::string& pathToGit() const { return pathToGit_; }
    const std::string& pathToNPM() const { return pathToNPM_; }

    struct InstallOutcome {
        LPCompilerResultType resultType = LPCompilerResultType::success;
        std::vector<std::string> messages;
    };

  private:
    std::string pathToGit_;
    std::string pathToGitResources_;
    std::string pathToNPM_;
};

}  // namespace pelorin
