#pragma once
// Finds, prepares, opens, migrates, prunes and discards the one store file
// that holds the whole project model ("Pelorin8.datastore" in the
// Application Support folder). Used on the main thread by the model
// controller only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

namespace pelorin {

class ModelStoreError : public std::runtime_error {
public:
    enum class Code { containingPathIsNotAFolder, modelUnavailable };
    static ModelStoreError containingPathIsNotAFolder(const std::string& path);
    static ModelStoreError modelUnavailable(const std::string& bundlePath);
    Code code() const { return code_; }
    const std::string& payload() const { return payload_; }
    // The user-facing description (also what()).
    std::string description() const { return what(); }

private:
    ModelStoreError(Code code, std::string payload, const std::string& description)
        : std::runtime_error(description), code_(code), payload_(std::move(payload)) {}
    Code code_;
    std::string payload_;
};

class ModelStore {
public:
    static constexpr const char* dataFileName = "Pelorin8.datastore";
    static constexpr const char* modelResourceName = "LPDataCore";
    static constexpr const char* creatorBuildMetadataKey = "DKLastCreatorBuild";

    // The Application Support folder, and this build's number as the
    // creator build.
    ModelStore();
    // `creatorBuild`: the build number stamped as "DKLastCreatorBuild"; none
    // stamps nothing.
    ModelStore(std::filesystem::path containingDirectory,
               std::optional<std::string> creatorBuild = std::nullopt);

    const std::filesystem::path& containingDirectory() const { return containingDirectory_; }
    std::filesystem::path storeURL() const { return containingDirectory_ / dataFileName; }

    // The current object model; null (after a log line) when it cannot be
    // built.
    std::shared_ptr<const ObjectModel> managedObjectModel();
    // The store last opened by openCoordinator(); opens nothing.
    std::shared_ptr<PersistentStore> persistentStoreCoordinator() const { return cachedCoordinator_; }

    // Makes sure the containing folder exists (created 0700 with its
    // parents). Throws ModelStoreError::containingPathIsNotAFolder when
    // something else stands there, std::filesystem::filesystem_error when
    // it cannot be created.
    void prepareContainingDirectory();
    // Whether the file opens without migrating (true when there is none).
    bool storeIsCompatibleWithCurrentModel();
    // Opens the file (creating or migrating it), stamps the creator build,
    // caches and returns it. Throws ModelStoreError::modelUnavailable or
    // PersistentStoreError (unreadable, newer, failed migration); a newer
    // file is left untouched.
    std::shared_ptr<PersistentStore> openCoordinator();
    // Before migrating an older file: deletes every project's filesystem
    // items but its root folder, with the file's own model version. True
    // when the thinned file was saved; each failure is one log line ending
    // "Proceeding with a full migration." and leaves the file as it was.
    bool pruneFilesystemItems();
    // Sets the store file aside as "Pelorin8.datastore.unreadable-<time>"
    // (with its -wal and -shm companions) and says so in the log. Failures
    // are ignored.
    void discardStoreFile();
    void reset() { cachedCoordinator_.reset(); }

    // A main context over the store, with the whole graph loaded. Throws
    // PersistentStoreError when the file cannot be read.
    std::unique_ptr<ObjectContext> makeMainContext(std::shared_ptr<PersistentStore> coordinator);
    std::unique_ptr<ObjectContext> makeWorkContext(ObjectContext& parent);

    // Log lines go here (standard error by default).
    void setLogger(std::function<void(const std::string&)> logger) { logger_ = std::move(logger); }

    // Schema steps from older model versions (run inside the migration's
    // transaction before the schema is completed).
    static const std::vector<MigrationStep>& migrationSteps();

private:
    void log(const std::string& line) const;
    std::filesystem::path containingDirectory_;
    std::optional<std::string> creatorBuild_;
    std::shared_ptr<const ObjectModel> cachedModel_;
    std::shared_ptr<PersistentStore> cachedCoordinator_;
    std::function<void(const std::string&)> logger_;
};

}  // namespace pelorin
