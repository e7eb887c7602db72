#include "model/ProjectConfigFile.h"

#include <sys/stat.h>

#include <cerrno>

#include <iostream>
#include <limits>
#include <mutex>

#include "shared/Version.h"
#include "model/PSKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Hash.h"
#include "platform/Json.h"

namespace pelorin {

namespace {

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

ProjectConfigFileResult failure(ProjectConfigFileError::Kind kind, const std::string& path) {
    ProjectConfigFileResult result;
    result.error = ProjectConfigFileError{kind, path};
    return result;
}

}  // namespace

std::string ProjectConfigFileError::errorDescription() const {
    switch (kind) {
        case Kind::unreadable:
            return "Pelorin could not read the project configuration file at: " + path +
                   ". Verify that your account has permission to access the file and that it's "
                   "valid, then try again.";
        case Kind::unparseable:
            return "Pelorin could not parse the JSON in the project configuration file at: " + path +
                   ". There is likely a syntax error in the file because it was modified outside of "
                   "Pelorin. Correct the error, then try again.";
        case Kind::notAPelorinConfigFile:
            return "The JSON file at: " + path +
                   " does not appear to be a valid Pelorin 3.0 project configuration file.";
    }
    return {};
}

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
        if (saturated) continue;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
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

ProjectConfigFileResult ProjectConfigFile::readVerified(const std::filesystem::path& path,
                                                        bool log) {
    const std::string pathText = path.string();

    // 1. Read the whole file. Only a regular file (or a link to one) is
    //    read: a folder is unreadable, and so is a pipe or a device, which
    //    could block or never end.
    std::error_code ec;
    std::optional<std::string> contents;
    if (std::filesystem::is_regular_file(path, ec)) contents = AtomicFile::read(path);
    if (!contents) {
        if (log) logLine("Could not read a supposed project configuration file at path: " + pathText);
        return failure(ProjectConfigFileError::Kind::unreadable, pathText);
    }

    // 2. Parse, accepting any JSON value at the top.
    std::optional<Value> parsed = parseJson(*contents);
    if (!parsed) {
        if (log) logLine("Could not parse the JSON in the project configuration file at: " + pathText);
        return failure(ProjectConfigFileError::Kind::unparseable, pathText);
    }

    // 3. A non-empty object with "settingsFileVersion" (any value) and a
    //    string "creatorBuild".
    const Value::Dictionary* dictionary = parsed->dictionaryPtr();
    const Value* creatorBuild = dictionary ? parsed->find(PSDictKey::RootKey::creatorBuild) : nullptr;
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
    result.settings = std::move(*parsed->dictionaryPtr());
    return result;
}

ProjectConfigFileResult ProjectConfigFile::verifiedSettings(const std::filesystem::path& path,
                                                            std::optional<std::uint64_t> currentBuild) {
    ProjectConfigFileResult result = readVerified(path, true);
    if (!result) return result;

    // 4. and 5. A file of this build or a newer one is returned as it is.
    const std::uint64_t build = currentBuild ? *currentBuild : currentCreatorBuild();
    const Value* creatorBuild = nullptr;
    if (auto it = result.settings->find(PSDictKey::RootKey::creatorBuild); it != result.settings->end()) {
        creatorBuild = &it->second;
    }
    const std::uint64_t fileBuild =
        creatorBuild && creatorBuild->isString() ? parseBuildNumber(*creatorBuild->stringPtr()) : 0;
    if (fileBuild >= build) return result;

    // 6. An older file goes through the upgrade; without a usable answer the
    //    dictionary stays as parsed.
    Migrator migrator;
    {
        std::lock_guard lock(hooksMutex());
        migrator = installedMigrator();
    }
    if (migrator) {
        std::optional<Value> upgraded = migrator(*result.settings, fileBuild);
        if (upgraded && upgraded->isDictionary()) result.settings = std::move(*upgraded->dictionaryPtr());
    }
    return result;
}

bool ProjectConfigFile::isSafeToReplace(const std::filesystem::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return static_cast<bool>(readVerified(path, false));
}

ProjectConfigFileWriteOutcome ProjectConfigFile::writeText(const std::filesystem::path& path,
                                                           std::string_view text) {
    ProjectConfigFileWriteOutcome outcome;
    if (!isSafeToReplace(path)) {
        outcome.status = ProjectConfigFileWriteOutcome::Status::keptUnreadableFile;
        outcome.message = "The project configuration file at: " + path.string() +
                          " could not be read as a Pelorin 3 configuration file, so Pelorin left it "
                          "unchanged and did not save the project's settings into it. Correct the "
                          "file or move it away, and Pelorin will write the settings again.";
        return outcome;
    }
    std::string error;
    if (!AtomicFile::write(path, text, &error)) {
        outcome.status = ProjectConfigFileWriteOutcome::Status::failed;
        outcome.message = "Pelorin could not write the project configuration file at: " + path.string() +
                          " (" + error + ").";
    }
    return outcome;
}

std::string HookScript::approvalHash(const std::optional<std::string>& script) {
    if (!script || script->empty()) return {};
    return sha256Hex(*script);
}

}  // namespace pelorin
