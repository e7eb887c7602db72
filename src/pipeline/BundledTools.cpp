/*
 * Turns resource names such as "engines/node/node" into paths on this machine, reads the versions
 * of the tools found there and prepares the environment the build's tools run in. Names beginning
 * with "engines" pass through resourcePath, which puts enginesFolder in place of that first part;
 * the folder is looked up once and kept for the life of the process. pathForTool answers a missing
 * tool with an alert and empty text, which reportedVersionBlocking turns into "Unknown", so the
 * two can be chained. launchEnvironment builds a new map, while the two functions that add a
 * --require change the map they are given.
 */
#include "pipeline/BundledTools.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "model/ConfigFileRepresentation.h"
#include "pipeline/ToolRunner.h"
#include "platform/AlertService.h"
#include "platform/DesktopServices.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "shared/NodeModulesFolders.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Linux reports 64-bit ARM as "aarch64", other systems as "arm64". When uname fails the answer is
// false, which leads typeScriptCompilerPath to the x64 package.
bool isArm64Machine() {
    struct utsname name;
    if (::uname(&name) != 0) return false;
    std::string machine(name.machine);
    return machine == "arm64" || machine == "aarch64";
}

// The PATH-like text without its empty entries, split at ":".
std::vector<std::string> pathEntries(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // The bound is <= because start equals size() after a trailing colon; find and substr both
    // accept that position, and the empty last piece is dropped. So ":/usr/bin::/bin:" gives
    // "/usr/bin" and "/bin".
    while (start <= text.size()) {
        std::size_t colon = text.find(':', start);
        std::string entry = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!entry.empty()) entries.push_back(std::move(entry));
        // Must leave before the next step: npos + 1 wraps round to 0 and the text would be split
        // again from its beginning without end.
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return entries;
}

// Expects entries that are not empty, as pathEntries gives them: the colon is written only once
// the text holds something.
std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& e : entries) {
        if (!text.empty()) text += ':';
        text += e;
    }
    return text;
}

// The "Version" text of a finished version run, or "Unknown".
std::string versionFromRun(const ToolRunner::Result& result, const std::string& prefix) {
    // Both conditions count: a tool that prints a number and then exits with 1 has no known
    // version, nor has one that prints only blanks.
    auto text = result.trimmedStandardOutput();
    if (result.terminationStatus != 0 || !text) return BundledTools::unknownVersion;
    // An empty prefix has to return here, because find would match it at every position without
    // moving `from`, and the loop below would not end.
    if (prefix.empty()) return *text;
    std::string out;
    std::size_t from = 0;
    // Copies what lies between the matches. For "Tool Tool 7.8" and the prefix "Tool " the matches
    // are at 0 and 5, nothing is copied before either, and the tail from 10 gives "7.8".
    for (std::size_t at; (at = text->find(prefix, from)) != std::string::npos; from = at + prefix.size())
        out.append(*text, from, at - from);
    out.append(*text, from);
    return out;
}

ToolRunner::Request versionRequest(const std::string& executablePath, const std::vector<std::string>& arguments) {
    ToolRunner::Request request;
    request.executablePath = executablePath;
    request.arguments = arguments;
    request.environment = Process::currentEnvironment();
    // The calling thread waits for the whole run, hence a limit on it.
    request.timeLimit = std::chrono::minutes(1);
    return request;
}

void reportVersionFailure(const std::string& description, const ToolRunner::Failure& failure) {
    std::cout << "Error getting the version of " << description << ": " << failure.errorDescription()
              << std::endl;
}

}  // namespace

// --- where things are ---

fs::path BundledTools::findEnginesFolder(const std::string& overridden, const fs::path& executable,
                                         const fs::path& sourceTree) {
    // Taken as given, without checking that the folder exists; the later steps are not tried.
    if (!overridden.empty()) return fs::path(overridden);
    std::error_code ec;
    fs::path installed;
    if (!executable.empty()) {
        // Two steps up from the program: /opt/x/bin/app gives /opt/x, and so
        // /opt/x/lib/pelorin/engines.
        installed = executable.parent_path().parent_path() / "lib" / "pelorin" / "engines";
        if (fs::is_directory(installed, ec)) return installed;
    }
    if (!sourceTree.empty()) {
        fs::path inTree = sourceTree / "engines";
        if (fs::is_directory(inTree, ec)) return inTree;
    }
    // Nothing was found, yet a path is still returned, so callers must expect a folder that does
    // not exist. The fixed path serves only when the running program is unknown.
    return installed.empty() ? fs::path("/usr/lib/pelorin/engines") : installed;
}

const fs::path& BundledTools::enginesFolder() {
    // Initialised on the first call, by one thread while others wait. Changing PELORIN_ENGINES
    // afterwards has no effect in this process.
    static const fs::path folder = [] {
        const char* overridden = std::getenv("PELORIN_ENGINES");
        std::error_code ec;
        // On Linux this link names the running program. If it cannot be read, an empty path is
        // handed on and the installed folder is not looked for.
        fs::path executable = fs::read_symlink("/proc/self/exe", ec);
        return findEnginesFolder(overridden ? overridden : "", ec ? fs::path() : executable,
                                 fs::path(PELORIN_SOURCE_DIR));
    }();
    return folder;
}

std::string BundledTools::resourcePath(const std::string& folder) {
    fs::path p(folder);
    if (p.is_absolute()) return p.string();
    auto it = p.begin();
    // Compares the whole first component, so "engines-old/x" is not taken for the engines folder
    // and ends up below the resources directory.
    if (it != p.end() && *it == "engines") {
        fs::path result = enginesFolder();
        // A trailing slash yields an empty last component; appending it would leave a slash at the
        // end of the result.
        for (++it; it != p.end(); ++it)
            if (!it->empty()) result /= *it;
        return result.string();
    }
    return (resourcesDirectory() / p).string();
}

const std::string& BundledTools::nodeExecutablePath() {
    static const std::string path = resourcePath("engines/node/node");
    return path;
}

const std::string& BundledTools::nodeModulesFolderPath() {
    static const std::string path = resourcePath("engines/node_modules");
    return path;
}

std::string BundledTools::pathForTool(const std::string& name, const std::optional<std::string>& type,
                                      const std::string& folder, const std::string& description) {
    // "sass" with the type "snapshot" becomes "sass.snapshot"; an absent or empty type leaves the
    // bare name, without a dot.
    fs::path candidate = fs::path(resourcePath(folder)) / (type && !type->empty() ? name + "." + *type : name);
    std::error_code ec;
    // Only existence is tested, not whether the file may be executed; a tool that cannot be run
    // shows up when it is started.
    if (fs::exists(candidate, ec)) return candidate.string();
    showMissingComponentsError(missingComponentText(description));
    return {};
}

std::string BundledTools::typeScriptCompilerPath() {
    const std::string package = isArm64Machine() ? "typescript-linux-arm64" : "typescript-linux-x64";
    return pathForTool("tsc", std::nullopt, "engines/node_modules/@typescript/" + package + "/lib",
                       typeScriptCompilerDescription);
}

std::string BundledTools::hamlPath() {
    return pathForTool("haml", std::nullopt, "engines/haml/bin", hamlDescription);
}

std::string BundledTools::slimPath() {
    return pathForTool("slimrb", std::nullopt, "engines/slim/bin", slimDescription);
}

// --- versions ---

std::string BundledTools::packageVersion(const std::string& folder, const std::string& description) {
    const fs::path manifest = fs::path(resourcePath(folder)) / "package.json";
    std::ifstream in(manifest, std::ios::binary);
    if (in) {
        // The extra parentheses round the first argument keep this from being read as the
        // declaration of a function.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // With false as the last argument, invalid JSON gives a discarded value instead of an
        // exception.
        nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        // bad() is asked after the reading, since an error on the way would leave only part of the
        // text.
        if (!in.bad() && !json.is_discarded() && json.is_object()) {
            auto version = json.find("version");
            // A version that is a number or null is refused here, as get<std::string> would throw
            // on it.
            if (version != json.end() && version->is_string()) return version->get<std::string>();
        }
    }
    std::cout << "Error locating, reading, or parsing the " << description << " package.json file" << std::endl;
    return unknownVersion;
}

std::string BundledTools::reportedVersionBlocking(const std::string& executablePath,
                                                  const std::vector<std::string>& arguments,
                                                  const std::string& prefix, const std::string& description) {
    // Stays silent: when the path comes from pathForTool, the alert has already been posted.
    if (executablePath.empty()) return unknownVersion;
    try {
        return versionFromRun(ToolRunner::runBlocking(versionRequest(executablePath, arguments)), prefix);
    } catch (const ToolRunner::Failure& failure) {
        reportVersionFailure(description, failure);
        return unknownVersion;
    }
}

// --- launch environment ---

std::map<std::string, std::string> BundledTools::launchEnvironment(
    const std::map<std::string, std::string>& base,
    const std::vector<std::pair<std::string, std::string>>& projectVariables) {
    return launchEnvironment(enginesFolder(), base, projectVariables);
}

std::map<std::string, std::string> BundledTools::launchEnvironment(
    const fs::path& engines, const std::map<std::string, std::string>& base,
    const std::vector<std::pair<std::string, std::string>>& projectVariables) {
    std::map<std::string, std::string> env = base;
    std::error_code ec;

    std::vector<std::string> path;
    if (!engines.empty()) {
        const fs::path git = engines / "git";
        // The order is the search order, so git's own folders come before node's. Folders that do
        // not exist are left out.
        for (const fs::path& folder : {git / "bin", git / "libexec" / "git-core", engines / "node"})
            if (fs::exists(folder, ec)) path.push_back(folder.string());
    }
    auto existing = env.find("PATH");
    for (auto& entry : pathEntries(existing != env.end() ? existing->second : std::string()))
        path.push_back(std::move(entry));
    env["PATH"] = joined(path);

    const std::string modules = (engines / "node_modules").string();
    if (!engines.empty() && fs::exists(modules, ec)) {
        auto nodePath = env.find("NODE_PATH");
        std::vector<std::string> entries =
            nodePath != env.end() ? pathEntries(nodePath->second) : std::vector<std::string>();
        // Added last, so that folders already named in NODE_PATH are searched before the engines'
        // packages.
        entries.push_back(modules);
        env["NODE_PATH"] = joined(entries);
    }

    env["BROWSERSLIST_IGNORE_OLD_DATA"] = "TRUE";

    // Applied last and in order, so a project can override everything set above. Only PATH is
    // merged: "/project/bin:" over "/usr/bin" gives "/project/bin:/usr/bin". Any other name,
    // NODE_PATH included, is replaced.
    for (const auto& [name, value] : projectVariables) {
        if (name == "PATH") {
            std::vector<std::string> entries = pathEntries(value);
            for (auto& entry : pathEntries(env["PATH"])) entries.push_back(std::move(entry));
            env["PATH"] = joined(entries);
        } else {
            env[name] = value;
        }
    }
    return env;
}

namespace {

// Puts a --require of `script` in front of what NODE_OPTIONS holds. It takes
// a value in double quotes, with a backslash before a quote or a backslash
// of it.
void requireFirst(std::map<std::string, std::string>& environment, const fs::path& script) {
    std::string option = "--require \"";
    for (const char c : script.string()) {
        if (c == '"' || c == '\\') option += '\\';
        option += c;
    }
    option += '"';
    // operator[] makes an empty entry when the variable is unset, so unset and empty are treated
    // alike. After two calls the script of the later call stands first.
    std::string& options = environment["NODE_OPTIONS"];
    options = options.empty() ? option : option + " " + options;
}

}  // namespace

void BundledTools::keepPackageLookupsToTrustedFolders(std::map<std::string, std::string>& environment,
                                                      const fs::path& engines,
                                                      const std::string& projectRoot) {
    std::error_code ec;
    const fs::path script = engines / "templates" / "packageFolders.js";
    if (engines.empty() || !fs::is_regular_file(script, ec)) return;
    nlohmann::json roots = nlohmann::json::array();
    nlohmann::json trusted = nlohmann::json::array();
    for (const std::string& root : {projectRoot, engines.lexically_normal().string()}) {
        // Only absolute folders are listed; an empty or relative root is passed over.
        if (root.empty() || root.front() != '/') continue;
        roots.push_back(root);
        for (const std::string& folder : NodeModulesFolders::lookedUpFrom(root, root))
            trusted.push_back(folder);
    }
    // Paths on Linux may hold bytes that are not UTF-8, on which dump throws by default; the
    // replace handler writes a replacement character instead.
    environment["PELORIN_PACKAGE_FOLDERS"] =
        roots.empty() ? std::string()
                      : nlohmann::json{{"roots", roots}, {"trusted", trusted}}.dump(
                            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    requireFirst(environment, script);
}

void BundledTools::writeThroughOpenedFolder(std::map<std::string, std::string>& environment,
                                            const fs::path& engines, const std::string& folderPath, int fd) {
    std::error_code ec;
    const fs::path script = engines / "templates" / "outputFolder.js";
    if (engines.empty() || folderPath.empty() || !fs::is_regular_file(script, ec)) return;
    // Only the number of the descriptor is passed on. It means something only in a process that
    // inherits it under that number, so it must be open when the tool starts.
    environment["PELORIN_OUTPUT_FOLDER"] = nlohmann::json{{"path", folderPath}, {"fd", fd}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    requireFirst(environment, script);
}

// --- the missing-components alert ---

std::string BundledTools::missingComponentText(const std::string& description) {
    // The description lands in the middle of a sentence, so it has to bring its own article, as in
    // "the Haml compiler".
    return "Pelorin is damaged because " + description +
           " is missing. This will likely cause crashes. Please delete the app and download a fresh copy from the "
           "website.";
}

AlertRequest BundledTools::missingComponentsAlert(const std::string& informativeText) {
    AlertRequest request;
    request.messageText = "Critical Components Are Missing";
    request.informativeText = informativeText;
    // The order matters: showMissingComponentsError opens the website on the second button.
    request.buttons = {"OK", "Open Website"};
    request.style = AlertStyle::critical;
    return request;
}

void BundledTools::showMissingComponentsError(const std::string& informativeText) {
    // The tools are looked for on worker threads too: the question is asked
    // on the main thread without making them wait for it.
    AlertService::post(missingComponentsAlert(informativeText), [](const AlertAnswer& answer) {
        if (answer.button == kAlertSecondButtonReturn) DesktopServices::shared().openURL(kProductWebAddress);
    });
}

}  // namespace pelorin
