#pragma once
// npm runs: one PackageAction becomes one run of the application's own npm
// (engines/node_modules/npm) in the project's npm folder, with the folder and
// package.json prepared and hopeless runs stopped before npm starts; npm's
// JSON report (or its error output) then becomes one severity, one log
// message and the notification texts of the action's log entry. npm's exit
// status plays no part: its output decides.
//
// Also the readings of a project's installed and outdated packages (npm ls,
// npm outdated) and the registry helpers built on the registry client and
// the registry cache.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "packages/PackageAction.h"
#include "packages/PackageRecords.h"
#include "platform/Task.h"

namespace pelorin {

class ActionResultEntry;
class PackageActionResult;
class LPProject;

// The result of one npm run before it reaches the log.
struct NPMActionOutcome {
    LPCompilerResultType resultType = LPCompilerResultType::none;
    std::vector<std::string> messages;
    // Said after npm's own result.
    std::vector<std::string> closingMessages;
    std::optional<std::string> notificationTitle;
    std::optional<std::string> notificationMessage;
    std::optional<std::string> standardOutput;
    std::optional<std::string> standardError;

    NPMActionOutcome() = default;
    // An error with the one message, the title and "See log for details".
    static NPMActionOutcome failure(std::string message, std::string notificationTitle);
    bool npmProducedOutput() const { return standardOutput || standardError; }
};

class NpmTool {
public:
    NpmTool() = delete;

    // engines/node_modules/npm/bin/npm-cli.js; the empty text (after the
    // missing-components alert) when it is missing.
    static const std::string& pathToNPMCLI();

    // "npm Install Failed", "npm Uninstall Failed", ...
    static std::string failureTitle(PackageActionType type);

    // Runs npm for the action (never throws): creates the folder and a
    // starter package.json when missing, refuses package specifications
    // that npm would read as options or that are no valid package names,
    // tests what can be tested first, then runs `npmPath` with the
    // arguments for the action in the action's folder.
    static Task<NPMActionOutcome> performAction(PackageAction action, std::map<std::string, std::string> environment,
                                                std::string npmPath);
    // npm's arguments for the action; "--json" comes last.
    static std::vector<std::string> arguments(const PackageAction& action);
    // Why a package specification is refused, or nothing when it may be
    // passed to npm.
    static std::optional<std::string> refusedEndpoint(const std::string& endpoint);
    // Whether the text is an npm package name (a scoped one too).
    static bool isValidPackageName(std::string_view name);

    // Copies the outcome into the action's log entry and reads npm's report
    // into it. `locale` formats the counts of the log message (the user's
    // when null). Main thread.
    static void apply(const NPMActionOutcome& outcome, ActionResultEntry& result, PackageActionType type,
                      const char* locale = nullptr);
    // The first JSON object in the text, skipping what comes before it.
    static std::optional<std::string> findJSONObject(std::string_view text, int maxAttempts = 20);

    // --- readings of a project's npm folder

    struct InstalledReading {
        std::vector<InstalledPackage> packages;
        std::optional<PackageRootSummary> summary;
        std::optional<std::string> error;
    };
    static Task<InstalledReading> determineInstalledPackages(std::string folder, std::string npmPath);

    struct OutdatedReading {
        std::optional<std::vector<PackageUpdateInfo>> updates;
        std::optional<PackageRootOutdatedSummary> summary;
        std::optional<std::string> error;
    };
    static Task<OutdatedReading> determineOutdatedPackages(std::string folder, int depth, std::string npmPath);

    // The tree of an `npm ls --json --all` report of the folder (packages
    // whose folder is not on disk, or without a version, are left out) and
    // the number of distinct name@version pairs in it.
    static std::vector<InstalledPackage> installedTree(const std::string& lsReport, const std::string& folder,
                                                       std::size_t* distinctPackages);
    // The updates of an `npm outdated --json` report of the folder.
    static OutdatedReading outdatedFromReport(const std::string& report, const std::string& folder);
    static std::optional<PackageRootSummary> projectSummary(const std::string& folder,
                                                            std::int64_t installedPackageCount);

    // --- the registry (main thread; searches and fetches bypass the queue)

    struct SearchResult {
        std::vector<std::string> names;  // empty on failure
        std::optional<std::string> error;
    };
    // A query of one to three characters looks the name up exactly; longer
    // ones search the registry. What is found is merged into the cache.
    static Task<SearchResult> searchForPackages(std::string query);
    // Fetches the names whose cached records are missing or stale; true
    // when at least one record came back.
    static Task<bool> refreshRegistryInfo(std::vector<std::string> names);
    static Task<std::optional<std::int64_t>> registryTotalPackageCount();

    // The environment of the readings: the application's own, with PATH and
    // NODE_PATH leading to the engines folder's tools.
    static std::map<std::string, std::string> privateLaunchEnvironment();

    // npm reads the .npmrc of the folder it runs in, which comes with the
    // project: there it may name the program npm runs as git, the shells of
    // scripts, or folders outside the project to write its cache and logs
    // into. When that file sets any of those, `environment` gets the user's
    // own values for them (the environment outranks a project's .npmrc), and
    // the settings it overrode are returned, in the file's order.
    static std::vector<std::string> pinProjectConfiguration(const std::string& folder,
                                                            std::map<std::string, std::string>& environment);
    // What the log says of the settings pinProjectConfiguration overrode.
    static std::string pinnedConfigurationMessage(const std::vector<std::string>& settings);
};

}  // namespace pelorin
