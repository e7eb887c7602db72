/*
 * Works out which scripts an npm install would run and ties the user's consent to exactly those
 * scripts. Before a run, scriptsToRun() collects them, approvalHash() condenses them, and
 * isApproved() compares the result with the hash stored under the project's key. For a run without
 * scripts, installedPackages() has to be read before npm starts and handed to
 * packagesWithScripts() afterwards, because the difference between the two lock file states shows
 * what the run added or changed. The functions keep no state between calls; the files on disk are
 * their input.
 */
#include "packages/NpmScriptApproval.h"

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "model/ProjectConfigFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

using json = nlohmann::json;

// The scripts npm runs when it installs a package or the folder it installs
// from, in its order.
constexpr const char* kLifecycleScripts[] = {"preinstall", "install", "postinstall", "prepublish",
                                             "preprepare", "prepare", "postprepare", "dependencies"};

// 4 MiB (4194304 bytes) for a package.json and 128 MiB for a lock file, which lists every
// installed package and so grows far larger. Both are the limits handed to RegularFile::read.
constexpr std::uint64_t kManifestCap = std::uint64_t{4} * 1024 * 1024;
constexpr std::uint64_t kLockFileCap = std::uint64_t{128} * 1024 * 1024;

// With its last argument false, the parser returns a discarded value instead of throwing. That
// value is no object, so malformed text, a top-level array and an unreadable file all come back as
// absent, and callers may use find() on the result without a type check.
std::optional<json> readJSON(const fs::path& path, std::uint64_t cap) {
    std::optional<std::string> text = RegularFile::read(path, cap);
    if (!text) return std::nullopt;
    json parsed = json::parse(*text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

// A missing, empty or non-string name gives the fallback, so the alert and the log have a word for
// the package.
std::string nameOf(const json& manifest, const std::string& fallback) {
    auto it = manifest.find("name");
    if (it != manifest.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return fallback;
}

// Leaves `*name` untouched when package.json cannot be read, so a caller that cares must give it a
// value first. `name` and `fallbackName` may refer to the same string, as in
// packagesWithScripts(): the new name is built in full before it is assigned.
std::vector<std::pair<std::string, std::string>> scriptsOfFolder(const fs::path& folder, std::string* name,
                                                                 const std::string& fallbackName) {
    std::optional<std::string> text = RegularFile::read(folder / "package.json", kManifestCap);
    if (!text) return {};
    std::error_code ec;
    const bool gyp = fs::is_regular_file(folder / "binding.gyp", ec);
    if (name) {
        json manifest = json::parse(*text, nullptr, false);
        *name = manifest.is_object() ? nameOf(manifest, fallbackName) : fallbackName;
    }
    return NpmScriptApproval::lifecycleScripts(*text, gyp);
}

// The lock file npm keeps in node_modules, which says what is installed
// there; else the project's own.
std::optional<json> installedLock(const fs::path& folder, bool orTheProjects) {
    // The project's own lock file is tried when the one in node_modules cannot be read as an
    // object. One that is read but has no "packages" object ends the search: the result is absent,
    // without a second try.
    std::optional<json> lock = readJSON(folder / "node_modules/.package-lock.json", kLockFileCap);
    if (!lock && orTheProjects) lock = readJSON(folder / "package-lock.json", kLockFileCap);
    if (!lock) return std::nullopt;
    auto packages = lock->find("packages");
    if (packages == lock->end() || !packages->is_object()) return std::nullopt;
    return std::move(*packages);
}

// What a lock file entry was installed from: another version, tarball or
// folder is another package for npm, whose scripts it runs.
std::string installedFrom(const json& entry) {
    // Each key adds a line even when it is missing, which keeps the three values in fixed places.
    // An entry with just version 1.0.0 gives "1.0.0\n\n\n", which cannot be mistaken for one whose
    // "resolved" is 1.0.0.
    std::string out;
    for (const char* key : {"version", "resolved", "integrity"}) {
        auto it = entry.find(key);
        out += (it != entry.end() && it->is_string() ? it->get<std::string>() : std::string()) + '\n';
    }
    return out;
}

std::string joinedNames(const std::vector<std::pair<std::string, std::string>>& scripts) {
    std::string out;
    for (const auto& [name, command] : scripts) out += (out.empty() ? "" : ", ") + name;
    return out;
}

}  // namespace

std::string NpmScriptApproval::approvalKey(const std::string& projectUUID) {
    return "npmScripts:" + projectUUID;
}

// Walks kLifecycleScripts rather than the manifest, so the result follows npm's order and leaves
// out scripts such as "test" that an install does not run. Text that is no JSON object names no
// scripts, yet a binding.gyp still adds its rebuild.
std::vector<std::pair<std::string, std::string>> NpmScriptApproval::lifecycleScripts(
    std::string_view manifestText, bool hasBindingGyp) {
    std::vector<std::pair<std::string, std::string>> out;
    const json manifest = json::parse(manifestText, nullptr, false);
    const json* scripts = nullptr;
    if (manifest.is_object())
        if (auto it = manifest.find("scripts"); it != manifest.end() && it->is_object()) scripts = &*it;
    // Either a preinstall or an install script stops npm from adding its own rebuild, so both set
    // this. An empty command counts as no script and does not.
    bool installs = false;
    for (const char* name : kLifecycleScripts) {
        if (!scripts) break;
        auto it = scripts->find(name);
        if (it == scripts->end() || !it->is_string() || it->get<std::string>().empty()) continue;
        if (std::string_view(name) == "preinstall" || std::string_view(name) == "install") installs = true;
        out.emplace_back(name, it->get<std::string>());
    }
    // The rebuild goes to the front: with a binding.gyp and just a postinstall script, the list
    // becomes install ("node-gyp rebuild"), then postinstall.
    if (hasBindingGyp && !installs) out.insert(out.begin(), {"install", "node-gyp rebuild"});
    return out;
}

// Lists the folder's own package first, then its `file:` dependencies one level deep: the
// dependencies of those folders are not followed. The order matters, since approvalHash() reads
// the list as it stands.
std::vector<NpmScriptApproval::PackageScripts> NpmScriptApproval::scriptsToRun(
    const std::string& npmFolder, const std::string& projectRoot) {
    std::vector<PackageScripts> out;
    const fs::path folder(npmFolder);
    // Checked before anything is read, so a folder that leads out of the project gives an empty
    // list.
    if (!liesInRealFolder(folder, projectRoot)) return out;
    PackageScripts own;
    own.scripts = scriptsOfFolder(folder, &own.package, "package.json");
    if (!own.scripts.empty()) out.push_back(std::move(own));

    const std::optional<json> manifest = readJSON(folder / "package.json", kManifestCap);
    if (!manifest) return out;
    // Holds the normalized target paths, so a folder named in two of the lists, or under two
    // dependency names, is listed once, under the first.
    std::set<std::string> seen;
    for (const char* list : {"dependencies", "devDependencies", "optionalDependencies"}) {
        auto deps = manifest->find(list);
        if (deps == manifest->end() || !deps->is_object()) continue;
        // The JSON library keeps object members sorted by key, so moving lines around within one
        // dependency list of the package.json leaves the hash as it was.
        for (const auto& [dependency, spec] : deps->items()) {
            if (!spec.is_string()) continue;
            const std::string text = spec.get<std::string>();
            if (text.rfind("file:", 0) != 0) continue;
            // Dropping the five characters of "file:" leaves the path: in /p/npm, "file:../lib"
            // becomes /p/npm/../lib and then /p/lib. A tarball named this way fails the directory
            // test below and is passed over.
            const fs::path target = (folder / text.substr(5)).lexically_normal();
            std::error_code ec;
            if (!liesInRealFolder(target, projectRoot) || !fs::is_directory(target, ec)) continue;
            if (!seen.insert(target.string()).second) continue;
            PackageScripts scripts;
            scripts.scripts = scriptsOfFolder(target, &scripts.package, dependency);
            if (!scripts.scripts.empty()) out.push_back(std::move(scripts));
        }
    }
    return out;
}

// Package "a" with the install script "x" reads as "npm scripts\n1:a1;7:install1:x". Changing this
// format, even the first line, changes every hash, and approvals stored earlier no longer match.
std::string NpmScriptApproval::approvalHash(const std::vector<PackageScripts>& scripts) {
    // Each piece with its length in front: no two lists read the same.
    std::string text = "npm scripts\n";
    auto add = [&text](const std::string& piece) {
        text.append(std::to_string(piece.size())).append(":").append(piece);
    };
    for (const PackageScripts& package : scripts) {
        add(package.package);
        text.append(std::to_string(package.scripts.size())).append(";");
        for (const auto& [name, command] : package.scripts) {
            add(name);
            add(command);
        }
    }
    return HookScript::approvalHash(text);
}

// Without an identifier there is no key to store an approval under, so the result is absent and
// isApproved() answers no.
std::optional<std::pair<std::string, std::string>> NpmScriptApproval::currentApproval(
    const LPProject& project, const std::vector<PackageScripts>& scripts) {
    std::optional<std::string> uuid = project.uuid();
    if (!uuid || uuid->empty()) return std::nullopt;
    return std::make_pair(approvalKey(*uuid), approvalHash(scripts));
}

// Needs a stored entry whose hash equals that of the present scripts. This holds for an empty list
// as well: without an entry it is not approved either.
bool NpmScriptApproval::isApproved(const LPProject& project, const std::vector<PackageScripts>& scripts,
                                   const HookApprovals::Map& approved) {
    const auto entry = currentApproval(project, scripts);
    if (!entry) return false;
    auto found = approved.find(entry->first);
    return found != approved.end() && found->second == entry->second;
}

// The entry with the empty key is the project itself, not something installed, and is left out. A
// missing lock file gives an empty map, against which each package counts as added.
NpmScriptApproval::InstalledPackages NpmScriptApproval::installedPackages(const std::string& npmFolder) {
    InstalledPackages out;
    // Only what node_modules holds: a lock file of the project's own over
    // an empty node_modules was not installed yet.
    const std::optional<json> packages = installedLock(fs::path(npmFolder), false);
    if (!packages) return out;
    for (const auto& [key, entry] : packages->items())
        if (!key.empty() && entry.is_object()) out.emplace(key, installedFrom(entry));
    return out;
}

std::vector<std::string> NpmScriptApproval::packagesWithScripts(const std::string& npmFolder,
                                                                const std::string& projectRoot,
                                                                const InstalledPackages& before,
                                                                bool ownScriptsRun) {
    std::vector<std::string> out;
    std::set<std::string> named;
    const fs::path folder(npmFolder);
    auto add = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& scripts) {
        // The first use of a name wins: when a package is installed in several places, the later
        // ones are dropped, along with the script names found there.
        if (!named.insert(name).second) return;
        out.push_back(scripts.empty() ? name : name + " (" + joinedNames(scripts) + ")");
    };
    if (ownScriptsRun) {
        std::string ownName;
        const auto own = scriptsOfFolder(folder, &ownName, "package.json");
        if (!own.empty()) add(ownName, own);
    }

    const std::optional<json> packages = installedLock(folder, true);
    if (!packages) return out;
    for (const auto& [key, entry] : packages->items()) {
        // A link entry merely points to a folder that has an entry of its own in the lock file,
        // and that one is looked at instead.
        if (key.empty() || !entry.is_object() || entry.value("link", false)) continue;
        // npm runs the scripts of what it added or changed only.
        if (auto was = before.find(key); was != before.end() && was->second == installedFrom(entry)) continue;
        // The last "node_modules/" (13 characters) starts the package's own name:
        // "node_modules/a/node_modules/@s/b" gives "@s/b". A key without it, such as "libs/tool",
        // is a linked folder and gives its last part, "tool".
        const std::size_t modules = key.rfind("node_modules/");
        const bool linkTarget = modules == std::string::npos;
        const std::string fallback =
            linkTarget ? fs::path(key).filename().string() : key.substr(modules + 13);
        const bool marked = entry.value("hasInstallScript", false);
        // A linked folder (a `file:` dependency) also runs its prepare
        // scripts, which the lock file does not mark.
        if (!marked && !linkTarget) continue;
        const fs::path packageFolder = (folder / key).lexically_normal();
        std::string name = nameOf(entry, fallback);
        std::vector<std::pair<std::string, std::string>> scripts;
        // A folder outside the project is not read. If the lock file marks it, it is still listed,
        // but without the names of its scripts.
        if (liesInRealFolder(packageFolder, projectRoot))
            scripts = scriptsOfFolder(packageFolder, &name, name);
        if (marked || !scripts.empty()) add(name, scripts);
    }
    return out;
}

// Writes one line per script, as "package script: command", so that the user reads the very
// commands the hash covers.
std::string NpmScriptApproval::alertText(const std::string& projectName,
                                         const std::vector<PackageScripts>& scripts) {
    std::string list;
    for (const PackageScripts& package : scripts)
        for (const auto& [name, command] : package.scripts)
            list.append("\n").append(package.package).append(" ").append(name).append(": ").append(command);
    return "The package.json of \"" + projectName +
           "\" has scripts that npm runs when it installs packages:\n" + list +
           "\n\nYou have not approved running this project's scripts on this computer. Read them first: they "
           "can "
           "run any code. Unless you run them, npm installs without running any package's scripts.";
}

std::string NpmScriptApproval::notRunMessage(const std::vector<std::string>& packages) {
    std::string list;
    for (const std::string& package : packages) list += (list.empty() ? "" : ", ") + package;
    return "npm ran no package's scripts, because running this project's scripts is not approved on this "
           "computer. These packages have scripts that did not run: " +
           list +
           ". Read them first; to run them, approve this project's scripts when Pelorin asks, or run "
           "'pelorin "
           "packages install --run-scripts'.";
}

}  // namespace pelorin
