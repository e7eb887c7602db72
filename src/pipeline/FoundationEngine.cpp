/*
 * Installs the Foundation template into a project folder by running git and then npm as child
 * processes. installFoundation checks the request, builds one tool request for each program and
 * starts a detached coroutine. The coroutine hands the blocking work to a worker pool, then copies
 * the outcome into the shared result object and calls the caller's callback. On disk the order is
 * fixed: check or empty the project folder, clone into a hidden staging folder, move the items up,
 * drop git's own files, and run npm last because it needs the cloned package files. Tool paths are
 * looked up once, when the engine is constructed.
 */
#include "pipeline/FoundationEngine.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "log/FrameworkActionResult.h"
#include "model/BuildFolderName.h"
#include "model/Entities.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ProjectToolRules.h"
#include "platform/AsciiCase.h"
#include "platform/Task.h"
#include "platform/WorkerPool.h"

// g++ 12 destroys twice the temporaries that a co_await expression passes
// by value to the coroutine it awaits, so every awaited task here is made
// first and awaited by name.

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// Deleted only after npm has succeeded, and a name that isn't there is no error.
const std::vector<std::string> unwantedTemplateFiles = {"gulpfile.js", "package-lock.json", "README.md",
                                                        "CHANGELOG.md"};

// Joined with cloneFailedSecond whenever the clone cannot start or git returns a non-zero status.
// An exception during the run gets a shorter message with its own text instead.
const char* cloneFailedFirst =
    "Zurb Foundation failed to install. Pelorin could not clone Foundation's Git repository to your project folder. "
    "Make sure the folder is ABSOLUTELY empty. (Even a hidden .DS_Store file will prevent the Git clone from "
    "working.)\n\n";
const char* cloneFailedSecond =
    "Try these steps to fix the problem:\n\n1. Be sure you're connected to the Internet.\n2. If you are running any "
    "blocking/security apps like a firewall or antivirus software, disable those.\n3. Make sure git can reach "
    "https:// addresses from this computer.\n4. Check that the folder is writable and not in use by another app.\n5. "
    "Delete the following hidden folders in your home directory: \".cache\", \".npm\", \".local\"";

// Returns the first regular file called name in the PATH folders, or an empty string when there is
// none, which installFoundation later turns into plain "git". An unset PATH falls back to three
// usual folders.
std::string executableOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t colon = folders.find(':', start);
        // The last folder has no colon after it, so the end of the string stands in for one. With
        // "/usr/bin:/bin" (13 characters) the first colon is at 8, the second search finds none
        // and uses 13, and start becomes 14, which ends the loop.
        if (colon == std::string::npos) colon = folders.size();
        const fs::path candidate = fs::path(folders.substr(start, colon - start)) / name;
        std::error_code ec;
        if (!candidate.empty() && fs::is_regular_file(candidate, ec)) return candidate.string();
        start = colon + 1;
    }
    return {};
}

// Atomic because installs can run at the same time on worker threads. Together with the process id
// it gives each install of this process its own staging name.
std::atomic<unsigned> stagingCounter{0};

// holdsOnlyOurOwnItems recognises leftover staging folders by this prefix, so the name built in
// performInstall must keep starting with it.
constexpr const char* stagingPrefix = ".pelorin-foundation-";

// Whether the folder holds nothing but what the application keeps there
// itself (the project's configuration file, a clone left half done). The
// clone is moved up over what stands at the template's names, so a folder
// the user did not let us empty must hold nothing of the user's.
bool holdsOnlyOurOwnItems(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        // One foreign item is enough to refuse the folder.
        if (!BuildFolderName::isConfigurationFileName(name) && name.rfind(stagingPrefix, 0) != 0)
            return false;
    }
    // A folder that cannot be read, or fails part way through, counts as holding foreign items. An
    // empty folder gives true.
    return !ec;
}

// Does the whole installation synchronously, so it belongs on a thread that may block. Failures up
// to the moving of the items return at once; problems after that are added to the messages, so one
// outcome can carry both a warning about a hidden item and an npm error.
FoundationEngine::InstallOutcome performInstall(const std::string& projectPath, bool canNuke,
                                                const ToolRunner::Request& clone,
                                                const ToolRunner::Request& install) {
    FoundationEngine::InstallOutcome outcome;
    std::error_code ec;
    if (canNuke) {
        for (fs::directory_iterator it(projectPath, ec), end; !ec && it != end; it.increment(ec)) {
            // Removal has its own error code because the loop condition tests ec: one item that
            // can't be deleted is logged and the remaining ones are still tried.
            std::error_code removal;
            fs::remove_all(it->path(), removal);
            if (removal)
                std::fprintf(stderr, "EngineZURB: unable to remove %s. Error: %s\n", it->path().c_str(),
                             removal.message().c_str());
        }
    } else if (!holdsOnlyOurOwnItems(projectPath)) {
        outcome.resultType = LPCompilerResultType::error;
        outcome.messages = {std::string(cloneFailedFirst) + cloneFailedSecond};
        return outcome;
    }
    // git clones only into an empty folder, and the application may write
    // the project's configuration file again as soon as the folder was
    // emptied: the clone goes into a new hidden folder inside the project,
    // and its items are then moved up.
    const fs::path staging = fs::path(projectPath) / (stagingPrefix + std::to_string(::getpid()) + "-" +
                                                      std::to_string(stagingCounter.fetch_add(1)));
    fs::remove_all(staging, ec);
    // create_directory also returns false, without setting an error, when the folder already
    // exists. The clone therefore starts only in a folder made just now. A missing project folder
    // ends here too, since only the last path component is created.
    if (!fs::create_directory(staging, ec)) {
        outcome.resultType = LPCompilerResultType::error;
        outcome.messages = {std::string(cloneFailedFirst) + cloneFailedSecond};
        return outcome;
    }
    try {
        // The request arrives with the project folder as its working directory. The copy is
        // pointed at the staging folder, which is where the "." in git's arguments then leads.
        ToolRunner::Request cloneIntoStaging = clone;
        cloneIntoStaging.workingDirectory = staging.string();
        ToolRunner::Result cloned = ToolRunner::runBlocking(cloneIntoStaging);
        if (cloned.terminationStatus != 0) {
            std::fprintf(stderr, "Clone error: %s\n", cloned.trimmedStandardError().value_or("none").c_str());
            fs::remove_all(staging, ec);
            outcome.resultType = LPCompilerResultType::error;
            outcome.messages = {std::string(cloneFailedFirst) + cloneFailedSecond};
            return outcome;
        }
    } catch (const std::exception& e) {
        fs::remove_all(staging, ec);
        outcome.resultType = LPCompilerResultType::error;
        outcome.messages = {std::string("Zurb Foundation failed to install. ") + e.what()};
        return outcome;
    }
    // The paths are collected before anything moves, because renaming entries while iterating over
    // their folder leaves it unspecified whether the iterator still sees them.
    std::vector<fs::path> cloned;
    for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) cloned.push_back(it->path());
    for (const fs::path& item : cloned) {
        const fs::path target = fs::path(projectPath) / item.filename();
        std::error_code moved;
        // symlink_status looks at the link itself, so a dangling link at the target is noticed
        // too, and remove_all deletes a link without touching what it points to. The target has to
        // go first because rename cannot replace a folder that has contents.
        if (fs::exists(fs::symlink_status(target, moved))) fs::remove_all(target, moved);
        // rename sets or clears the error code itself, so the test below reflects the move and not
        // the removal before it.
        fs::rename(item, target, moved);
        if (moved) {
            fs::remove_all(staging, ec);
            outcome.resultType = LPCompilerResultType::error;
            outcome.messages = {std::string("Zurb Foundation failed to install. Pelorin could not move \"") +
                                item.filename().string() + "\" into the project folder: " + moved.message()};
            return outcome;
        }
    }
    fs::remove_all(staging, ec);
    // The project should not stay a checkout of the template's repository. Failing to delete these
    // is only a warning, and npm still runs.
    for (const char* item : {".git", ".gitignore"}) {
        const fs::path path = fs::path(projectPath) / item;
        if (!fs::exists(fs::symlink_status(path, ec))) continue;
        std::error_code removal;
        fs::remove_all(path, removal);
        if (removal) {
            outcome.messages.push_back(std::string("Zurb Foundation could not remove \"") + item +
                                       "\" from the project folder. You should manually delete that hidden item.");
            outcome.resultType = LPCompilerResultType::warning;
        }
    }
    try {
        ToolRunner::Result installed = ToolRunner::runBlocking(install);
        if (installed.terminationStatus != 0) {
            outcome.messages.push_back(
                "Zurb Foundation failed to install. Pelorin cloned Foundation's Git repository to your project "
                "folder, but it could not download the latest components using npm.\n\nThe npm error was: " +
                installed.trimmedStandardError().value_or("unknown"));
            // Replaces a warning set above, while the warning's message stays in the list.
            outcome.resultType = LPCompilerResultType::error;
        } else {
            for (const std::string& name : unwantedTemplateFiles) {
                // Failing to delete one of these files does not change the outcome.
                std::error_code ignored;
                fs::remove(fs::path(projectPath) / name, ignored);
            }
        }
    } catch (const std::exception& e) {
        outcome.messages.push_back(std::string("Zurb Foundation failed to install. ") + e.what());
        outcome.resultType = LPCompilerResultType::error;
    }
    return outcome;
}

// The parameters are taken by value so that they live in the coroutine's frame: installFoundation
// detaches the task and returns while this may still be running. References to its locals would
// dangle.
Task<void> installInBackground(std::string projectPath, bool canNuke, ToolRunner::Request clone,
                               ToolRunner::Request install, std::shared_ptr<FrameworkActionResult> result,
                               FoundationEngine::Finished finished) {
    auto working = runOn(WorkerPool::toolWaits(), [projectPath, canNuke, clone, install] {
        return performInstall(projectPath, canNuke, clone, install);
    });
    FoundationEngine::InstallOutcome outcome = co_await working;
    result->addResultMessages(outcome.messages);
    result->setResultType(outcome.resultType);
    // For any other result type the success title and message set by installFoundation remain.
    if (outcome.resultType == LPCompilerResultType::warning) {
        result->setUiNotificationTitle("Success (With Warnings)");
        result->setUiNotificationMessage("Foundation installed with warnings. See log for details.");
    } else if (outcome.resultType == LPCompilerResultType::error) {
        result->setUiNotificationTitle("Installing Foundation Failed");
        result->setUiNotificationMessage("See log for details");
    }
    // Called last, when the result is completely filled in. An empty callback is allowed.
    if (finished) finished(result);
}

}  // namespace

// Prefers the git bundled with the application and searches PATH only when that file is absent.
// The exec path is recorded only if the bundled git-core folder exists, otherwise git uses its
// built-in one.
FoundationEngine::FoundationEngine() {
    const fs::path engines = BundledTools::enginesFolder();
    std::error_code ec;
    const fs::path bundledGit = engines / "git" / "bin" / "git";
    pathToGit_ = fs::is_regular_file(bundledGit, ec) ? bundledGit.string() : executableOnPath("git");
    const fs::path gitCore = engines / "git" / "libexec" / "git-core";
    if (fs::is_directory(gitCore, ec)) pathToGitResources_ = gitCore.string();
    const fs::path npm = engines / "node_modules" / "npm" / "bin" / "npm-cli.js";
    if (fs::is_regular_file(npm, ec)) pathToNPM_ = npm.string();
}

// The environment variable replaces the default only when it is set and not empty.
std::string FoundationEngine::repositoryAddress() {
    const char* overridden = std::getenv(repositoryVariable);
    return overridden && *overridden ? std::string(overridden) : std::string(defaultRepository);
}

// Returns nothing when the address is acceptable and the message for the user when it is not. An
// address such as "git@host:repo" or one starting with "-" matches none of the three accepted
// forms.
std::optional<std::string> FoundationEngine::refusalOfAddress(const std::string& address) {
    const std::string lower = [&] {
        std::string text = address;
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    }();
    const bool https = lower.rfind("https://", 0) == 0 && lower.size() > 8;
    const bool file = lower.rfind("file:///", 0) == 0;
    const bool local = !address.empty() && address.front() == '/';
    if ((https || file || local) && address.find_first_of("\n\r") == std::string::npos) return std::nullopt;
    return "Zurb Foundation failed to install. Pelorin clones Foundation's Git repository only from https:// "
           "addresses or from folders on this computer, and not from \"" +
           address + "\".";
}

// All refusals come before the project's settings or folder are changed. A refusal calls finished
// before this method returns; otherwise finished is called by the background coroutine once the
// work is over.
void FoundationEngine::installFoundation(FoundationInstallType kind, LPProject& project,
                                         bool deleteAllExistingItems,
                                         const std::map<std::string, std::string>& launchEnvironment,
                                         Finished finished) {
    LPProjectRootFolder* root = project.rootFolder();
    const std::optional<std::string> projectPath = root ? root->inputFullPath() : std::nullopt;
    std::shared_ptr<FrameworkActionResult> result = FrameworkActionResult::create(
        "Zurb Foundation", projectPath.value_or(""), project.displayValue().value_or(""));
    result->setResultType(LPCompilerResultType::success);
    result->setUiNotificationTitle("Success");
    result->setUiNotificationMessage("Foundation installed");
    // Captures finished by reference, so it must not be called after finished has been moved into
    // the coroutine below.
    auto failNow = [&](const std::string& message) {
        result->addResultMessage(message);
        result->setResultType(LPCompilerResultType::error);
        result->setUiNotificationTitle("Installing Foundation Failed");
        result->setUiNotificationMessage("See log for details");
        if (finished) finished(result);
    };
    if (kind != FoundationInstallType::current)
        return failNow(
            "Foundation 5 can no longer be installed. Install the current version of Foundation instead, then "
            "update its components from the \"Packages\" area.");
    if (!projectPath || projectPath->empty())
        return failNow("Foundation could not be installed because this project's folder path is missing.");
    if (deleteAllExistingItems) {
        // Emptying the folder deletes everything in it: never the file
        // system's root or the home folder, whatever a project says.
        const char* home = std::getenv("HOME");
        const fs::path folder = fs::path(*projectPath).lexically_normal();
        if (folder == fs::path("/") || (home && *home && folder == fs::path(home).lexically_normal()))
            return failNow("Foundation was not installed because Pelorin does not empty the folder " + *projectPath +
                           ". Choose an empty folder of its own for the project.");
    }
    const std::string address = repositoryAddress();
    if (std::optional<std::string> refusal = refusalOfAddress(address)) return failNow(*refusal);
    if (LPProjectSettings* settings = project.settings()) settings->setAutoBuildNewItems(false);

    std::map<std::string, std::string> environment = launchEnvironment;
    // git and npm fetch over the network and keep the user's caches: they
    // run without the build tools' rules (npm runs no package's scripts).
    ProjectToolRules::takeAway(environment);
    // git asks no one for credentials and follows no other transport (a
    // redirect or a submodule to git:// or ssh is refused).
    environment["GIT_TERMINAL_PROMPT"] = "0";
    // Git's list of permitted transports is separated by colons: this one names https and file.
    environment["GIT_ALLOW_PROTOCOL"] = "https:file";
    ToolRunner::Request clone;
    clone.executablePath = pathToGit_.empty() ? "git" : pathToGit_;
    // --exec-path is an option of git itself and must stand before the "clone" subcommand.
    if (!pathToGitResources_.empty()) clone.arguments.push_back("--exec-path=" + pathToGitResources_);
    // "--" ends the options, so the address can only be read as a repository. "." clones straight
    // into the working directory instead of a new subfolder.
    clone.arguments.insert(clone.arguments.end(), {"clone", "--", address, "."});
    clone.workingDirectory = *projectPath;
    // Copied before the npm settings are added, so git does not get those, while npm and any git
    // it starts inherit the git limits above.
    clone.environment = environment;

    environment["npm_config_audit"] = "false";
    environment["npm_config_fund"] = "false";
    environment["npm_config_update_notifier"] = "false";
    ToolRunner::Request install;
    install.executablePath = BundledTools::nodeExecutablePath();
    // npm is a script, so node is the program and the script's path is its first argument.
    // "--production" leaves out development dependencies and "--no-shrinkwrap" makes npm ignore
    // the template's lock file.
    install.arguments = {pathToNPM_, "install", "--production", "--no-shrinkwrap"};
    install.workingDirectory = *projectPath;
    install.environment = environment;

    Task<void> running =
        installInBackground(*projectPath, deleteAllExistingItems, clone, install, result, std::move(finished));
    running.detach();
}

}  // namespace pelorin
