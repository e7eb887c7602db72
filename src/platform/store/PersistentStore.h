#pragma once
// The SQLite file behind a main context. The whole graph is read when a
// main context is made; a save writes the changed objects in one
// transaction. The file's model version is PRAGMA user_version: a file of a
// newer version is refused without being written to, an older one is
// migrated step by step inside one transaction. A metadata table holds the
// store's metadata dictionary. The column forms are described at the top of
// PersistentStore.cpp.
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pelorin {

class ObjectContext;

class PersistentStoreError : public std::runtime_error {
public:
    enum class Kind { Unreadable, NewerVersion, WrongVersion, MigrationFailed, Schema, Io };
    PersistentStoreError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }
private:
    Kind kind_;
};

// Schema statements that bring a file of `fromVersion` to fromVersion + 1,
// run before the schema is completed with the tables and columns the
// current model adds. Values never go into these statements.
struct MigrationStep {
    int fromVersion = 0;
    std::vector<std::string> statements;
};

class PersistentStore {
public:
    struct FileInfo {
        bool exists = false;
        bool readable = false;  // an SQLite file of ours (or an empty file)
        int version = 0;        // PRAGMA user_version; 0 for an empty file
        std::string error;
    };
    // Reads the file's version through a read-only connection; never
    // changes the file.
    static FileInfo inspect(const std::filesystem::path& path);

    enum class Mode {
        Migrate,  // create when missing; migrate an older file to the model
        AsIs,     // the file must exist and be of exactly the model's version
    };
    // Throws PersistentStoreError. A newer file is refused before anything
    // is written to it.
    static std::shared_ptr<PersistentStore> open(const std::filesystem::path& path,
                                                 std::shared_ptr<const ObjectModel> model,
                                                 Mode mode = Mode::Migrate,
                                                 const std::vector<MigrationStep>& steps = {});
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const ObjectModel& model() const { return *model_; }
    std::shared_ptr<const ObjectModel> sharedModel() const { return model_; }
    // True when open() migrated the file from an older version.
    bool wasMigrated() const { return migratedFrom_ != 0; }
    int migratedFromVersion() const { return migratedFrom_; }

    // The metadata dictionary; changes reach the file with the next write.
    const Value::Dictionary& metadata() const { return metadata_; }
    void setMetadata(Value::Dictionary metadata);
    void setMetadataValue(const std::string& key, Value value);
    bool hasUnsavedMetadata() const { return metadataDirty_; }

    // Identifiers are never reused: the next one, kept in the file.
    ObjectID nextObjectID() const { return nextID_; }

    // Fills an empty main context with every object of the file.
    bool load(ObjectContext& context, std::string* error);
    // Writes `writes` (whole rows) and removes `deletes` in one transaction.
    bool write(const std::vector<ManagedObject*>& writes,
               const std::vector<ManagedObject*>& deletes, ObjectID nextID, std::string* error);

private:
    struct Table;
    struct Join;
    PersistentStore(std::filesystem::path path, std::shared_ptr<const ObjectModel> model);
    void buildSchema();
    void ensureSchema();
    void exec(const std::string& sql);
    sqlite3_stmt* statement(const std::string& sql);
    void readMetadata();

    std::filesystem::path path_;
    std::shared_ptr<const ObjectModel> model_;
    sqlite3* db_ = nullptr;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<std::unique_ptr<Join>> joins_;
    std::map<std::string, sqlite3_stmt*> statements_;
    Value::Dictionary metadata_;
    bool metadataDirty_ = false;
    ObjectID nextID_ = 1;
    int migratedFrom_ = 0;
};

}  // namespace pelorin
