/*
 * Reads, verifies and replaces a project's configuration file. One private routine, readVerified,
 * goes from the link check through the bounded read, the JSON parse and the identifying entries,
 * and the first step that refuses decides the error kind. verifiedSettings puts the upgrade of
 * older builds on top of it, while isSafeToReplace runs it silently to decide whether writeText
 * may replace what is there. The migrator and the log sink are process-wide and share one mutex,
 * which is held only to store or copy them, not while they run.
 */
#include "model/ProjectConfigFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <iostream>
#include <limits>
#include <mutex>

#include "shared/Version.h"
#include "model/PSKeys.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorTable.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"

namespace pelorin {

namespace {

// Guards both hooks below. All three are function-local statics, built at first use, so a setter
// also works when called during static initialisation elsewhere.
std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}
ProjectConfigFile::Migrator& installedMigrator() {
    static ProjectConfigFile::Migrator migrator;
    return migrator;
}
ProjectConfigFile::LogSink& installedLogSink() {
    static ProjectConfigFile::LogSink sink;
    return sink;
}

// The sink is copied under the lock and called after it is released: the mutex is not recursive,
// so a sink that called setLogSink under the lock would deadlock. A line already on its way can
// still reach the previous sink just after setLogSink has returned.
void logLine(const std::string& line) {
    ProjectConfigFile::LogSink sink;
    {
        std::lock_guard lock(hooksMutex());
        sink = installedLogSink();
    }
    if (sink) {
        sink(line);
    } else {
        std::cerr << line << std::endl;
    }
}

// Leaves settings empty, which is what makes the result test as false.
ProjectConfigFileResult failure(ProjectConfigFileError::Kind kind, const std::string& path) {
    ProjectConfigFileResult result;
    result.error = ProjectConfigFileError{kind, path};
    return result;
}

// ", line 5, column 27: syntax error while parsing ..." for the log: the
// place (the parser's own counts the line it read on to) and its words
// without the place it gives.
std::string syntaxErrorDescription(const JsonError& error) {
    std::string words = error.message;
    if (std::size_t at = words.find("parse error at line "); at != std::string::npos)
        if (std::size_t colon = words.find(": ", at); colon != std::string::npos)
            words.erase(at, colon + 2 - at);
    // What the parser quotes of the text (the last token it read) can be
    // as long as the file: the start of it says enough.
    constexpr std::size_t kLongestWords = 240;
    if (words.size() > kLongestWords) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where a
        // character starts. If byte 240 is the second byte of an "é" that starts at 239, the cut
        // becomes 239 and the whole letter is dropped, not half of it.
        std::size_t cut = kLongestWords;
        while (cut > 0 && (static_cast<unsigned char>(words[cut]) & 0xC0) == 0x80) --cut;
        words = words.substr(0, cut) + "\u2026";
    }
    // A line of 0 means that no place is known; the description is then just ": " and the words,
    // which still reads on from the path in front of it.
    std::string place;
    if (error.line > 0) place = ", line " + std::to_string(error.line) + ", column " + std::to_string(error.column);
    return place + ": " + words;
}

}  // namespace

namespace {

// What each refusal tells the user; {0} is the file's path.
struct ConfigFileErrorRow {
    ProjectConfigFileError::Kind which;
    const char* message;
};

constexpr ConfigFileErrorRow kConfigFileErrors[] = {
    {ProjectConfigFileError::Kind::unreadable,
     "Pelorin could not read the project configuration file at: {0}. Verify that your account has permission to "
     "access the file and that it's valid, then try again."},
    {ProjectConfigFileError::Kind::unparseable,
     "Pelorin could not parse the JSON in the project configuration file at: {0}. There is likely a syntax error in "
     "the file because it was modified outside of Pelorin. Correct the error, then try again."},
    {ProjectConfigFileError::Kind::notAPelorinConfigFile,
     "The JSON file at: {0} does not appear to be a valid Pelorin 3.0 project configuration file."},
    {ProjectConfigFileError::Kind::leadsOutsideProject,
     "The project configuration file at: {0} is a symbolic link to a file outside the project, so Pelorin did not "
     "read it."},
};
// The rows stand in the order of the Kind enumerators, and the build stops when rowsInCaseOrder
// rejects the table. A new kind therefore needs its row at the matching position.
static_assert(rowsInCaseOrder(kConfigFileErrors));

}  // namespace

// The path is put in when the text is asked for, so the error itself carries only the kind and the
// path.
std::string ProjectConfigFileError::errorDescription() const {
    return filledMessage(rowOf(kConfigFileErrors, kind).message, {path});
}

// An empty function switches the upgrade off again, as verifiedSettings tests the hook before
// calling it.
void ProjectConfigFile::setMigrator(Migrator migrator) {
    std::lock_guard lock(hooksMutex());
    installedMigrator() = std::move(migrator);
}

void ProjectConfigFile::setLogSink(LogSink sink) {
    std::lock_guard lock(hooksMutex());
    installedLogSink() = std::move(sink);
}

std::uint64_t ProjectConfigFile::parseBuildNumber(std::string_view text) {
    if (text.empty()) return 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool saturated = false;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        // The scan goes on after saturation because a later character that is not a digit must
        // still turn the answer into 0.
        if (saturated) continue;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // For 18446744073709551616 the value is 1844674407370955161 when the last digit 6 arrives;
        // (kMax - 6) / 10 is 1844674407370955160, which is smaller, so it saturates. With a last
        // digit of 5 the bound is equal and the exact kMax results.
        if (value > (kMax - digit) / 10) {
            saturated = true;
            value = kMax;
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

std::string ProjectConfigFile::currentCreatorBuildString() { return kPelorinBuildString; }

std::uint64_t ProjectConfigFile::currentCreatorBuild() {
    return parseBuildNumber(currentCreatorBuildString());
}

// The checks run in a fixed order, each relying on the one before: nothing is opened until the
// link is judged, and nothing is parsed until the size is bounded. With log false the same
// refusals come back without a line in the log.
ProjectConfigFileResult ProjectConfigFile::readVerified(const std::filesystem::path& path,
                                                        bool log) {
    const std::string pathText = path.string();

    // 1. Read the whole file: a regular file (or a link to one inside the
    //    project) of a sensible size. A folder is unreadable, and so is a
    //    pipe or a device, which could block or never end.
    if (leadsOutsideProject(path)) {
        if (log) {
            logLine("The project configuration file at " + pathText +
                    " is a symbolic link that leads outside the project, so Pelorin neither read nor replaced it.");
        }
        return failure(ProjectConfigFileError::Kind::leadsOutsideProject, pathText);
    }
    RegularFileError readError;
    std::optional<std::string> contents = RegularFile::read(path, maxFileSize, &readError);
    if (!contents) {
        if (log) {
            // A file over the cap gives two lines, this one and the one naming the limit; 40 *
            // 1024 * 1024 shifted right by 20 is the 40 it prints.
            logLine("Could not read a supposed project configuration file at path: " + pathText);
            if (readError.kind == RegularFileError::Kind::tooLarge)
                logLine("The file at " + pathText + " is larger than " + std::to_string(maxFileSize >> 20) +
                        " MB, the most Pelorin reads as a project configuration file, so it was neither read nor "
                        "replaced.");
        }
        return failure(ProjectConfigFileError::Kind::unreadable, pathText);
    }

    // 2. Parse, accepting any JSON value at the top. A large text is
    //    checked first without building values, which for a broken text
    //    would take many times its size in memory before the error is met.
    std::optional<Value> parsed;
    // Filled by whichever of the two calls below rejects the text, so the log can name the place
    // in either case. When the check fails, parseJson is not called and parsed stays empty.
    JsonError syntax;
    if (contents->size() <= wellFormedCheckSize || isWellFormedJson(*contents, &syntax))
        parsed = parseJson(*contents, &syntax);
    if (!parsed) {
        if (log)
            logLine("Could not parse the JSON in the project configuration file at: " + pathText +
                    syntaxErrorDescription(syntax));
        return failure(ProjectConfigFileError::Kind::unparseable, pathText);
    }

    // 3. A non-empty object with "settingsFileVersion" (any value) and a
    //    string "creatorBuild".
    const Value::Dictionary* dictionary = parsed->dictionaryPtr();
    // An array or a string at the top has no dictionary, so the lookup is skipped and the test
    // below refuses it.
    const Value* creatorBuild = dictionary ? parsed->find(PSDictKey::RootKey::creatorBuild) : nullptr;
    // Only the presence of the version entry counts, so a null value passes, while a creatorBuild
    // written as the number 30000 is refused because it must be a string.
    if (!dictionary || dictionary->empty() ||
        !parsed->find(PSDictKey::RootKey::settingsFileVersion) || !creatorBuild ||
        !creatorBuild->isString()) {
        if (log) {
            logLine("The JSON at " + pathText +
                    " is missing the entries that identify a Pelorin 3 configuration file. Ignoring it.");
        }
        return failure(ProjectConfigFileError::Kind::notAPelorinConfigFile, pathText);
    }

    ProjectConfigFileResult result;
    // Moved, as a large project's dictionary would be costly to copy. dictionary and creatorBuild
    // point into parsed and must not be used from here on.
    result.settings = std::move(*parsed->dictionaryPtr());
    return result;
}

ProjectConfigFileResult ProjectConfigFile::verifiedSettings(const std::filesystem::path& path,
                                                            std::optional<std::uint64_t> currentBuild) {
    ProjectConfigFileResult result = readVerified(path, true);
    if (!result) return result;

    // 4. and 5. A file of this build or a newer one is returned as it is.
    const std::uint64_t build = currentBuild ? *currentBuild : currentCreatorBuild();
    // Looked up again because readVerified hands back only the dictionary. It has already required
    // a string here; the fallback to 0 keeps the code sound without leaning on that.
    const Value* creatorBuild = nullptr;
    if (auto it = result.settings->find(PSDictKey::RootKey::creatorBuild); it != result.settings->end()) {
        creatorBuild = &it->second;
    }
    const std::uint64_t fileBuild =
        creatorBuild && creatorBuild->isString() ? parseBuildNumber(*creatorBuild->stringPtr()) : 0;
    // Text that is not a number counts as build 0: "abc" goes to the upgrade when the current
    // build is 35000, but not when it is 0, since 0 >= 0.
    if (fileBuild >= build) return result;

    // 6. An older file goes through the upgrade; without a usable answer the
    //    dictionary stays as parsed.
    Migrator migrator;
    {
        // Copied under the lock and run outside it, so a long upgrade does not hold up logging and
        // the migrator may itself log or call the setters.
        std::lock_guard lock(hooksMutex());
        migrator = installedMigrator();
    }
    if (migrator) {
        std::optional<Value> upgraded = migrator(*result.settings, fileBuild);
        if (upgraded && upgraded->isDictionary()) result.settings = std::move(*upgraded->dictionaryPtr());
    }
    return result;
}

// Compares the resolved folder of the link with the resolved end of its chain. A path that is not
// a link, or where nothing is, answers false at once; once it is known to be a link, an error on
// the way answers true, so that doubt leads to refusal.
bool ProjectConfigFile::leadsOutsideProject(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    std::error_code ec;
    // The folder is resolved too, as the project may itself be reached through a link; comparing
    // an unresolved path with a resolved target would put files of the project outside it.
    const fs::path folder = fs::canonical(path.parent_path(), ec);
    if (ec) return true;
    // Follows the chain of links by hand, so that a link whose end is
    // missing is judged by where it points as well.
    fs::path target = path;
    for (int hops = 0;; ++hops) {
        // Ends a cycle such as a -> b -> a, which would otherwise be followed for ever.
        if (hops > 40) return true;
        // A missing target is not a link either, so it ends the loop and is judged by its path.
        if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
        fs::path next = fs::read_symlink(target, ec);
        if (ec) return true;
        // A relative link counts from the folder that holds it, not from the working directory:
        // "../outside.json" in /p/site becomes /p/site/../outside.json, which resolves to
        // /p/outside.json.
        if (next.is_relative()) next = target.parent_path() / next;
        const fs::path name = next.filename();
        // Such an ending names a folder and not an entry that could be a further link, so the
        // whole path is resolved.
        if (name.empty() || name == "." || name == "..") {
            target = fs::weakly_canonical(next, ec);
        } else {
            // Only the folder part is resolved and the last name is kept, so the next pass can see
            // whether that name is a link. Resolving it all would leave a dangling link standing
            // at its own place instead of where it points.
            target = fs::weakly_canonical(next.parent_path(), ec) / name;
        }
        if (ec) return true;
    }
    target = fs::weakly_canonical(target, ec);
    if (ec) return true;
    const std::string f = folder.string();
    const std::string t = target.string();
    // The closing slash keeps a sibling out: /p/site2/a starts with /p/site but not with /p/site/.
    // The root already ends in one.
    const std::string prefix = f == "/" ? f : f + "/";
    return !(t.size() > prefix.size() && t.compare(0, prefix.size(), prefix) == 0);
}

bool ProjectConfigFile::isSafeToReplace(const std::filesystem::path& path) {
    struct stat info;
    // lstat sees the link itself, so a dangling link counts as something being there. A failure
    // other than a missing entry, such as a denied folder, answers false.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return static_cast<bool>(readVerified(path, false));
}

// Three guards in turn: the link check, which holds even for a file the caller calls its own; the
// verification of what is there; and, with onlyOver, the digest comparison made from within the
// atomic write.
ProjectConfigFileWriteOutcome ProjectConfigFile::writeText(const std::filesystem::path& path, std::string_view text,
                                                           bool existingFileIsOurs,
                                                           const std::optional<ConfigFileExpectation>& onlyOver) {
    ProjectConfigFileWriteOutcome outcome;
    if (leadsOutsideProject(path)) {
        outcome.status = ProjectConfigFileWriteOutcome::Status::keptUnreadableFile;
        outcome.message = "The project configuration file at: " + path.string() +
                          " is a symbolic link that leads outside the project, so Pelorin neither read nor "
                          "replaced it and did not save the project's settings into it.";
        return outcome;
    }
    if (!existingFileIsOurs && !isSafeToReplace(path)) {
        outcome.status = ProjectConfigFileWriteOutcome::Status::keptUnreadableFile;
        outcome.message = "The project configuration file at: " + path.string() +
                          " could not be read as a Pelorin 3 configuration file, so Pelorin left it "
                          "unchanged and did not save the project's settings into it. Correct the "
                          "file or move it away, and Pelorin will write the settings again.";
        return outcome;
    }
    std::string error;
    AtomicFile::Options options;
    if (onlyOver) {
        // Two absent digests are equal, so an expectation of no file is met when nothing is there,
        // while a file that has appeared since has a digest and is refused. The digest is captured
        // by value, so the options do not depend on the caller's object.
        options.replacesOnly = [expected = onlyOver->digest](const std::optional<std::filesystem::path>& replaced) {
            return (replaced ? sha256HexOfFile(*replaced, maxFileSize) : std::nullopt) == expected;
        };
    }
    // Tells the digest test's refusal apart from a failed write, as both make write return false.
    bool refused = false;
    if (!AtomicFile::write(path, text, options, &error, &refused)) {
        if (refused) {
            outcome.status = ProjectConfigFileWriteOutcome::Status::keptChangedFile;
            outcome.message = "The project configuration file at: " + path.string() +
                              " changed while Pelorin was writing it, so Pelorin left it as it is and reads it again.";
            return outcome;
        }
        outcome.status = ProjectConfigFileWriteOutcome::Status::failed;
        outcome.message = "Pelorin could not write the project configuration file at: " + path.string() +
                          " (" + error + ").";
    }
    // Reached after a failure as well as a success; on success the outcome still has its defaults,
    // written and no message.
    return outcome;
}

std::vector<std::string> ProjectConfigFile::removeStaleTemporaryFiles(const std::filesystem::path& projectFolder) {
    std::vector<std::string> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(projectFolder, ec), end;
    // A folder that cannot be listed gives an empty answer, and an error halfway ends the loop
    // with the paths removed so far.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!AtomicFile::isTemporaryFileNameFor(name, "config.pelorin3") &&
            !AtomicFile::isTemporaryFileNameFor(name, ".config.pelorin3"))
            continue;
        // The writer makes a regular file; anything else of that name is not ours.
        struct stat info;
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A file that cannot be deleted is passed over and left out of the answer.
        if (::unlink(it->path().c_str()) == 0) removed.push_back(it->path().string());
    }
    return removed;
}

// A missing script and an empty one share the same answer, so going from one to the other does not
// change the hash.
std::string HookScript::approvalHash(const std::optional<std::string>& script) {
    if (!script || script->empty()) return {};
    return sha256Hex(*script);
}

}  // namespace pelorin
