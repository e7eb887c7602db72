/*
 * Puts skill files, the client link and the sandbox entry below one home folder, takes them out
 * again, and records how it went in a report. install and uninstall go through the same three
 * parts in that order, and trouble in one part does not keep the next from running. What is on
 * disk is compared with what is wanted first, so a file or link that already matches is not
 * written again. The settings edits signal trouble by exceptions, which install and uninstall turn
 * into text in the report; the skill files and the link work with return values and error codes
 * instead.
 */
#include "agent/tooling/AgentToolingInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>

#include "agent/tooling/AgentSkillTemplate.h"
#include "agent/tooling/AgentToolingError.h"
#include "agent/wire/AgentSocketPath.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

// Follows symbolic links, so a link to a folder counts as a folder. A missing path gives false,
// not an exception.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// No value means that no symbolic link is at the path. An empty string means a link whose target
// could not be read, which callers still treat as a link. The target is the stored text, not
// resolved, so a dangling link has one too.
std::optional<std::string> symlinkTarget(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::string();
    return target.string();
}

// Looks at the entry itself and does not follow it: a dangling link exists here, although a plain
// fs::exists on the path would deny it.
bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Ten characters out of 36, from a generator that is seeded once and shared by later calls. A
// drawn value of 63 gives 63 % 36 = 27, the character "1".
std::string randomSuffix() {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 10; ++i) s += digits[generator() % 36];
    return s;
}

// Makes `link` a symbolic link to `target` in one step: a new link beside it,
// renamed over the old one.
bool placeSymlink(const fs::path& link, const std::string& target, std::string* reason) {
    // The temporary name lies in the folder of the link, because a rename works only within one
    // file system. For a link named pelorin it is ".pelorin.link-" and the ten random characters.
    const fs::path incoming =
        link.parent_path() / ("." + link.filename().string() + ".link-" + randomSuffix());
    std::error_code ec;
    fs::create_symlink(target, incoming, ec);
    // The rename replaces the old link itself, not the file it points at, and leaves no moment in
    // which the name is missing.
    if (!ec) fs::rename(incoming, link, ec);
    if (ec) {
        // The clean-up has an error code of its own, so that ec still holds the first failure when
        // its message is taken.
        std::error_code ignored;
        fs::remove(incoming, ignored);
        if (reason) *reason = ec.message();
        return false;
    }
    return true;
}

// A missing file and one of zero bytes both read as an empty object, so allowSocket can start from
// nothing. A failed read throws std::runtime_error, unusable content throws AgentToolingError.
// `revoking` only selects the wording of that message.
nlohmann::json readSettings(const fs::path& file, const std::string& socketPath, bool revoking) {
    if (!entryExists(file)) return nlohmann::json::object();
    std::string error;
    std::optional<std::string> text = AtomicFile::read(file, &error);
    if (!text) throw std::runtime_error(error);
    if (text->empty()) return nlohmann::json::object();
    // The last argument turns the parser's exceptions off: broken JSON comes back as a discarded
    // value and is handled together with valid JSON that is not an object, such as [1, 2].
    nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object())
        throw AgentToolingError::settingsUnreadable(file.string(), socketPath, revoking);
    return settings;
}

// The text is laid out anew with an indent of two, and nlohmann::json keeps members sorted by
// name, so the user's own spacing and member order do not survive an edit. Callers should
// therefore come here only when something changed.
void writeSettings(const nlohmann::json& settings, const fs::path& file) {
    AtomicFile::Options options;
    options.createParentDirectories = true;
    options.newFileMode = 0600;
    std::string error;
    if (!AtomicFile::write(file, settings.dump(2) + "\n", options, &error)) throw std::runtime_error(error);
}

// An empty array passes, so a list without entries can be extended.
bool isStringArray(const nlohmann::json& value) {
    if (!value.is_array()) return false;
    for (const auto& entry : value)
        if (!entry.is_string()) return false;
    return true;
}

}  // namespace

const std::vector<std::string>& AgentToolingInstaller::bundledBinaryNames() {
    static const std::vector<std::string> names{"pelorin-cli", "pelorin"};
    return names;
}

const std::vector<AgentToolingTarget>& AgentToolingInstaller::knownTargets() {
    // Codex has the same destination as the shared target. install and uninstall therefore
    // remember the destinations they have handled.
    static const std::vector<AgentToolingTarget> targets{
        {"Claude Code", ".claude", "claude", claudeSkillDestination, true},
        {"Codex", ".codex", "codex", sharedSkillDestination, true},
    };
    return targets;
}

const AgentToolingTarget& AgentToolingInstaller::sharedTarget() {
    // The marker is empty because no folder has to announce this target; install and uninstall put
    // it at the front of their lists themselves.
    static const AgentToolingTarget target{"any agent that reads ~/.agents", "", "", sharedSkillDestination,
                                           true};
    return target;
}

AgentToolingInstaller::AgentToolingInstaller(fs::path homeDirectory, std::optional<std::string> binaryPath,
                                             bool linksBinary, std::vector<AgentToolingTarget> targets,
                                             std::string socketPath)
    : home_(std::move(homeDirectory)),
      binaryPath_(std::move(binaryPath)),
      linksBinary_(linksBinary),
      targets_(std::move(targets)),
      socketPath_(socketPath.empty() ? AgentSocketPath::standard() : std::move(socketPath)) {}

fs::path AgentToolingInstaller::linkPath() const { return home_ / linkDirectory / linkName; }

// Without a known client the skill names the path of the link, so there is a path to write in
// either case.
std::string AgentToolingInstaller::clientPathForSkill() const {
    return binaryPath_ ? *binaryPath_ : linkPath().string();
}

std::vector<AgentToolingTarget> AgentToolingInstaller::detectedAgents() const {
    std::vector<AgentToolingTarget> found;
    // An empty marker has to be ruled out first: joined to the home folder it would name the home
    // folder itself and count as found.
    for (const AgentToolingTarget& target : targets_)
        if (!target.marker.empty() && isFolder(home_ / target.marker)) found.push_back(target);
    return found;
}

std::optional<std::string> AgentToolingInstaller::bundledBinaryPath(const fs::path& executable) {
    if (executable.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path folder = executable.parent_path();
    for (const std::string& name : bundledBinaryNames()) {
        const fs::path candidate = folder / name;
        // access also succeeds for a folder that may be searched, hence the second test.
        if (::access(candidate.c_str(), X_OK) != 0 || isFolder(candidate)) continue;
        // Compares the files behind the paths, not the names, so a candidate that is a link to the
        // program is passed over too. If the comparison fails, for instance because `executable`
        // does not exist, the candidate is accepted.
        if (fs::equivalent(candidate, executable, ec) && !ec) continue;
        return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> AgentToolingInstaller::bundledBinaryPath() {
    std::error_code ec;
    // On Linux this link leads to the file of the running program, so the result depends neither
    // on the working directory nor on how the program was started.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return bundledBinaryPath(self);
}

// True means that the file holds the wanted text afterwards, whether written now or found so; a
// second install thus reports the same files as the first. A target that owns its file gets the
// whole text, another one only the marked block within it.
bool AgentToolingInstaller::write(const AgentToolingTarget& target) const {
    const fs::path file = home_ / target.destination;
    std::error_code ec;
    // Folders that already exist are no error. A plain file in the way is one, and the destination
    // then stays out of writtenFiles.
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    std::string content;
    if (target.ownsFile) {
        content = AgentSkillTemplate::text(true, clientPathForSkill());
    } else {
        std::optional<std::string> current = entryExists(file) ? AtomicFile::read(file) : std::string();
        content =
            replacingMarkedBlock(current.value_or(""), AgentSkillTemplate::markedBlock(clientPathForSkill()));
    }
    // An unchanged file is not rewritten.
    if (std::optional<std::string> current = AtomicFile::read(file); current && *current == content)
        return true;
    return AtomicFile::write(file, content);
}

// An empty result means that linking was not asked for. Otherwise either `path` is set, when the
// link is in place, or `failure`, with a text for the user.
AgentToolingInstaller::LinkResult AgentToolingInstaller::linkBinary() const {
    if (!linksBinary_) return {};
    if (!binaryPath_)
        return {std::nullopt,
                "Pelorin could not find its command-line tool beside its own program, so it was not linked."};
    const fs::path link = linkPath();
    if (std::optional<std::string> target = symlinkTarget(link)) {
        // Compares the stored text, so a link that reaches the same client by another spelling is
        // made anew. A link to any other program falls through to placeSymlink and is replaced.
        if (*target == *binaryPath_) return {link.string(), std::nullopt};
    } else if (entryExists(link)) {
        return {std::nullopt, "Something that is not a symbolic link already exists at " + link.string() +
                                  ", so it was left alone. Remove it and try again."};
    }
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    // Holds the error of the folder first. placeSymlink runs only when the folder is there, and on
    // failure puts its own reason in place of this one.
    std::string reason = ec.message();
    if (!ec && placeSymlink(link, *binaryPath_, &reason)) return {link.string(), std::nullopt};
    return {std::nullopt, "Pelorin could not put \"pelorin\" on your PATH: the link " + link.string() +
                              " could not be made (" + reason +
                              "). Run this to do it yourself:\n\nmkdir -p \"" + link.parent_path().string() +
                              "\" && ln -sf \"" + *binaryPath_ + "\" \"" + link.string() + "\""};
}

AgentToolingReport AgentToolingInstaller::install(bool allowingClaudeSandbox) const {
    AgentToolingReport report;
    const std::vector<AgentToolingTarget> agents = detectedAgents();
    std::vector<AgentToolingTarget> toWrite{sharedTarget()};
    toWrite.insert(toWrite.end(), agents.begin(), agents.end());
    std::vector<std::string> handled;
    for (const AgentToolingTarget& target : toWrite) {
        // With both Claude Code and Codex present the list has three targets but two destinations:
        // the shared one, Claude's, and the shared one again, which is skipped here. agentsFound
        // still names both agents.
        if (std::find(handled.begin(), handled.end(), target.destination) != handled.end()) continue;
        handled.push_back(target.destination);
        if (write(target)) report.writtenFiles.push_back(target.destination);
    }
    for (const AgentToolingTarget& agent : agents) report.agentsFound.push_back(agent.name);

    LinkResult link = linkBinary();
    report.linkedPath = link.path;
    report.linkFailure = link.failure;

    // Claude Code is told by its skill destination, and `agents` holds only targets whose marker
    // folder exists. With the known targets, no settings file is thus created for a user without a
    // .claude folder.
    const bool claudePresent = std::any_of(agents.begin(), agents.end(), [](const AgentToolingTarget& t) {
        return t.destination == claudeSkillDestination;
    });
    if (allowingClaudeSandbox && claudePresent) {
        try {
            // The returned value is not needed: false means that the socket was listed before,
            // which is reported like a fresh entry.
            allowSocket(socketPath_, home_ / claudeSettingsDestination);
            report.sandboxSettingsPath = claudeSettingsDestination;
        } catch (const std::exception& e) {
            report.sandboxFailure = e.what();
        }
    }
    return report;
}

// Goes over the configured targets, not the detected ones, so a missing marker folder does not
// hide a skill file that is still there.
AgentToolingReport AgentToolingInstaller::uninstall() const {
    AgentToolingReport report;
    std::vector<AgentToolingTarget> all{sharedTarget()};
    all.insert(all.end(), targets_.begin(), targets_.end());
    std::vector<std::string> handled;
    for (const AgentToolingTarget& target : all) {
        if (std::find(handled.begin(), handled.end(), target.destination) != handled.end()) continue;
        handled.push_back(target.destination);
        const fs::path file = home_ / target.destination;
        if (!entryExists(file)) continue;
        std::optional<std::string> text = AtomicFile::read(file);
        if (!text) continue;
        if (target.ownsFile) {
            if (!AgentSkillTemplate::isInstalledText(*text)) {
                report.leftAlone.push_back("~/" + target.destination +
                                           " was changed since Pelorin wrote it, so it was left alone.");
                continue;
            }
            std::error_code ec;
            // remove returns false without an error when the file is already gone, so both tests
            // are needed to report only a file deleted here.
            if (!fs::remove(file, ec) || ec) continue;
            // The folder of the skill goes too when nothing else is in it.
            fs::remove(file.parent_path(), ec);
            // Reported whether or not the folder went too: remove deletes a folder only when it is
            // empty, and its error is ignored here.
            report.writtenFiles.push_back(target.destination);
        } else {
            // Text without a complete block comes back unchanged, and the file is then neither
            // written nor reported.
            const std::string cleaned = replacingMarkedBlock(*text, "");
            if (cleaned != *text && AtomicFile::write(file, cleaned))
                report.writtenFiles.push_back(target.destination);
        }
    }

    // Tried without asking whether Claude Code is present, since a missing settings file simply
    // gives false. An exception must not get past this point, or the link below would stay.
    try {
        if (revokeSocket(socketPath_, home_ / claudeSettingsDestination))
            report.sandboxSettingsPath = claudeSettingsDestination;
    } catch (const std::exception& e) {
        report.sandboxFailure = e.what();
    }

    const fs::path link = linkPath();
    if (std::optional<std::string> target = symlinkTarget(link)) {
        std::error_code ec;
        // Without a known client no link can be recognised as ours, so it is kept and named in
        // leftAlone.
        if (binaryPath_ && *target == *binaryPath_) {
            if (fs::remove(link, ec) && !ec) report.unlinkedPath = link.string();
        } else {
            report.leftAlone.push_back(link.string() + " points at " + *target +
                                       ", not at this Pelorin's command-line tool, so it was left alone.");
        }
    }
    return report;
}

// Without a link or without a client nothing is created and the answer is false. A link that
// already has the right target is not touched. linksBinary_ plays no part, because an existing
// link is reason enough.
bool AgentToolingInstaller::refreshExistingInstall() const {
    const fs::path link = linkPath();
    std::optional<std::string> target = symlinkTarget(link);
    if (!target || !binaryPath_) return false;
    if (*target == *binaryPath_) return true;
    return placeSymlink(link, *binaryPath_, nullptr);
}

std::string AgentToolingInstaller::replacingMarkedBlock(std::string_view text, std::string_view block) {
    const std::string_view begin = AgentSkillTemplate::beginMarker;
    const std::string_view end = AgentSkillTemplate::endMarker;
    const std::size_t start = text.find(begin);
    // The search starts behind the begin marker, so a stray end marker earlier in the text is not
    // taken for its partner. Without a begin marker `stop` is npos as well.
    const std::size_t stop = start == std::string_view::npos ? start : text.find(end, start + begin.size());
    if (start != std::string_view::npos && stop != std::string_view::npos) {
        std::size_t after = stop + end.size();
        // The line feed after the end marker counts as part of the block. Otherwise replacing a
        // block that ends with one would add an empty line at each run.
        if (after < text.size() && text[after] == '\n') ++after;
        std::string before(text.substr(0, start));
        std::string rest(text.substr(after));
        if (!block.empty()) return before + std::string(block) + rest;
        // Taking the block out of "A\n\n" + block + "\nB" leaves "A\n\n" and "\nB". Dropping one
        // line feed gives "A\n\nB", with one empty line between the paragraphs and not two.
        if (before.size() >= 2 && before.ends_with("\n\n") && rest.starts_with('\n')) rest.erase(0, 1);
        return before + rest;
    }
    if (block.empty()) return std::string(text);
    if (text.empty()) return std::string(block);
    // One empty line goes before the block: "A\n" needs one more line feed and "A" needs two, and
    // both become "A\n\n" + block.
    return std::string(text) + (text.ends_with('\n') ? "\n" : "\n\n") + std::string(block);
}

bool AgentToolingInstaller::allowSocket(const std::string& socketPath, const fs::path& settingsFile) {
    nlohmann::json settings = readSettings(settingsFile, socketPath, false);
    // Members of other shapes than expected are somebody's own: the file is
    // left as it is.
    nlohmann::json sandbox = settings.contains("sandbox") ? settings["sandbox"] : nlohmann::json::object();
    // A member that is present but null is not an object either, so it throws rather than being
    // replaced.
    if (!sandbox.is_object()) throw AgentToolingError::settingsUnreadable(settingsFile.string(), socketPath);
    nlohmann::json network = sandbox.contains("network") ? sandbox["network"] : nlohmann::json::object();
    if (!network.is_object()) throw AgentToolingError::settingsUnreadable(settingsFile.string(), socketPath);
    nlohmann::json list = nlohmann::json::array();
    if (network.contains("allowUnixSockets")) {
        list = network["allowUnixSockets"];
        if (!isStringArray(list))
            throw AgentToolingError::settingsUnreadable(settingsFile.string(), socketPath);
    }
    // Entries are compared as exact text. Returning here keeps a file that already lists the
    // socket from being laid out anew.
    for (const auto& entry : list)
        if (entry.get<std::string>() == socketPath) return false;
    list.push_back(socketPath);
    // These are copies, so they go back from the inside out; storing `sandbox` before `network`
    // was put into it would lose the new entry.
    network["allowUnixSockets"] = list;
    sandbox["network"] = network;
    settings["sandbox"] = sandbox;
    writeSettings(settings, settingsFile);
    return true;
}

// Edits `settings` through references, unlike allowSocket. A `sandbox` or `network` of another
// shape cannot hold the socket and gives false; only a malformed list throws, since the socket
// might be in it.
bool AgentToolingInstaller::revokeSocket(const std::string& socketPath, const fs::path& settingsFile) {
    if (!entryExists(settingsFile)) return false;
    nlohmann::json settings = readSettings(settingsFile, socketPath, true);
    if (!settings.contains("sandbox")) return false;
    nlohmann::json& sandbox = settings["sandbox"];
    if (!sandbox.is_object() || !sandbox.contains("network")) return false;
    nlohmann::json& network = sandbox["network"];
    if (!network.is_object() || !network.contains("allowUnixSockets")) return false;
    nlohmann::json& list = network["allowUnixSockets"];
    if (!isStringArray(list))
        throw AgentToolingError::settingsUnreadable(settingsFile.string(), socketPath, true);
    // Leaves out each occurrence of the socket, duplicates included. An equal size afterwards
    // means that it was not listed.
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& entry : list)
        if (entry.get<std::string>() != socketPath) kept.push_back(entry);
    if (kept.size() == list.size()) return false;
    if (kept.empty())
        network.erase("allowUnixSockets");
    else
        list = kept;
    // Emptied parents go from the inside out: a file holding only our socket ends as {}, while
    // "enabled" beside "network" keeps "sandbox". An erase ends what `list` or `network` refers
    // to, so neither may be used after its own.
    if (network.empty()) sandbox.erase("network");
    if (sandbox.empty()) settings.erase("sandbox");
    // The file stays even when nothing but {} is left in it.
    writeSettings(settings, settingsFile);
    return true;
}

}  // namespace pelorin
