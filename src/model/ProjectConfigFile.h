#pragma once
// Reading, verifying and safely replacing a project configuration file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

// Why a configuration file was refused; carries the path that was read.
struct ProjectConfigFileError {
    enum class Kind {
        unreadable,             // the contents could not be read
        unparseable,            // the contents are not JSON
        notAPelorinConfigFile,  // JSON, but not a configuration file of this major version
        leadsOutsideProject,    // a symbolic link to something outside the project's folder
    };
    Kind kind = Kind::unreadable;
    std::string path;

    // The text shown to the user.
    std::string errorDescription() const;
};

// The result of reading a configuration file: the dictionary, or the error.
struct ProjectConfigFileResult {
    std::optional<Value::Dictionary> settings;
    std::optional<ProjectConfigFileError> error;
    explicit operator bool() const { return settings.has_value(); }
};

// What became of a request to write a configuration file.
// What a write of a configuration file may replace: the file at `path` as
// it was read, by the SHA-256 of its bytes; no digest when there was no file
// to read (or none that could be read).
struct ConfigFileExpectation {
    std::string path;
    std::optional<std::string> digest;
};

struct ProjectConfigFileWriteOutcome {
    enum class Status {
        written,
        // A file is there that does not read as a configuration file; it was
        // left exactly as it is so that the user's text is not lost.
        keptUnreadableFile,
        failed,  // the write itself failed; the old file is unchanged
        // The file was no longer what the writer expected to replace (it
        // was changed meanwhile); it was left as it is.
        keptChangedFile,
    };
    Status status = Status::written;
    // Unless written: one line for the application log.
    std::string message;
};

class ProjectConfigFile {
public:
    // Larger files are refused at once, unread, and left as they are. A
    // file's entry takes about 200 bytes and its path twice: 100,000 files
    // with paths of 60 characters write about 32 MB.
    static constexpr std::uint64_t maxFileSize = std::uint64_t{40} * 1024 * 1024;
    // Files larger than this are checked to be well-formed JSON before they
    // are parsed into values, so that a large broken file is refused with
    // little memory.
    static constexpr std::size_t wellFormedCheckSize = std::size_t{1} << 20;

    // Hands a file of an older build to the upgrade of older files; returns
    // the upgraded dictionary, or nothing to keep the dictionary as parsed.
    using Migrator = std::function<std::optional<Value>(const Value::Dictionary& settings,
                                                        std::uint64_t oldCreatorBuild)>;
    // Receives the reader's console lines ("Could not read ...").
    using LogSink = std::function<void(const std::string& line)>;

    // The upgrade used by verifiedSettings (none until one is installed) and
    // the sink of the reader's lines (standard error until one is installed).
    static void setMigrator(Migrator migrator);
    static void setLogSink(LogSink sink);

    // Reads the file, parses its JSON, checks that it identifies itself as a
    // configuration file of this major version and upgrades a file of an
    // older build. currentBuild defaults to currentCreatorBuild(). Changes
    // nothing on disk.
    static ProjectConfigFileResult verifiedSettings(const std::filesystem::path& path,
                                                    std::optional<std::uint64_t> currentBuild = {});

    // The running application's build number; 0 when it is not a number.
    static std::uint64_t currentCreatorBuild();
    // The build number as "creatorBuild" holds it: the digits of the build.
    static std::string currentCreatorBuildString();

    // A build number written as text: plain decimal digits give their value,
    // saturating at the largest 64-bit unsigned value; anything else (a sign,
    // an exponent, a fraction, spaces, an empty text) gives 0.
    static std::uint64_t parseBuildNumber(std::string_view text);

    // True when the path is a symbolic link whose target (followed to the
    // end, resolved or not) lies outside the folder that holds the link:
    // such a file is neither read nor replaced.
    static bool leadsOutsideProject(const std::filesystem::path& path);

    // True when nothing is at the path, or what is there reads and verifies
    // as a configuration file (any build). A writer must not replace or
    // remove a file for which this is false.
    static bool isSafeToReplace(const std::filesystem::path& path);

    // Writes the text atomically at the path, unless a file there does not
    // read as a configuration file: then that file is kept untouched and the
    // outcome says so. Once the user repairs (or removes) the file, writes
    // go through again.
    // existingFileIsOurs: the caller knows that the file there is the one
    // it wrote itself (unchanged since), so it is not read back to check it.
    // onlyOver: the text replaces only that file; a file changed since (by
    // hand, say) is kept and read again later, never written over.
    static ProjectConfigFileWriteOutcome writeText(const std::filesystem::path& path, std::string_view text,
                                                   bool existingFileIsOurs = false,
                                                   const std::optional<ConfigFileExpectation>& onlyOver = std::nullopt);

    // Removes what an interrupted write of a configuration file left in the
    // project's folder: only files named exactly as the writer names its
    // temporary files for "config.pelorin3" and ".config.pelorin3". Call it
    // only while no configuration file of the project is being written.
    // Returns the paths removed.
    static std::vector<std::string> removeStaleTemporaryFiles(const std::filesystem::path& projectFolder);

private:
    static ProjectConfigFileResult readVerified(const std::filesystem::path& path, bool log);
};

// The digest with which hook scripts are approved.
struct HookScript {
    // "" for a missing or empty script, else the SHA-256 of its UTF-8 bytes
    // as 64 lower-case hexadecimal digits.
    static std::string approvalHash(const std::optional<std::string>& script);
};

}  // namespace pelorin
