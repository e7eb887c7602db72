#pragma once
// The SQLite file behind a main context. The whole graph is read when a
// main context is made; a save writes the changed objects in one
// transaction. The file's model version is PRAGMA user_version: a file of a
// newer version is refused without being written to, an older one is
// migrated step by step inside one transaction. A metadata table holds the
// store's metadata dictionary. The column forms are described at the top of
// PersistentStore.cpp.
#include <filesystem>
#include <functional>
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
class SerialQueue;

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

    // Saving happens in two steps. On the thread that owns the objects, a
    // snapshot copies the rows to write (whole rows of `writes`) and what to
    // remove, with the metadata when it changed. The store's writer thread
    // then writes each snapshot in one transaction, in the order they were
    // handed over.
    struct Removal {
        ObjectID id = 0;
        const EntityDescription* entity = nullptr;
    };
    struct Snapshot;
    // `encoded`: rows encoded before by encodeNewRows(), of which those of
    // `encodedStillValid` go with this snapshot.
    std::shared_ptr<Snapshot> snapshot(const std::vector<ManagedObject*>& writes,
                                       const std::vector<Removal>& removals, ObjectID nextID,
                                       std::vector<std::shared_ptr<const Snapshot>> encoded = {},
                                       std::vector<ObjectID> encodedStillValid = {});
    // The rows of newly inserted objects, encoded on any thread (it reads
    // nothing but the objects and the fixed schema), for a later snapshot.
    std::shared_ptr<Snapshot> encodeNewRows(std::vector<ManagedObject*> objects) const;
    // Writes after every snapshot handed over before, and waits.
    bool write(const std::shared_ptr<Snapshot>& snapshot, std::string* error);
    // Writes after every snapshot handed over before; `done` runs on the
    // writer thread with the outcome.
    void writeAsync(std::shared_ptr<Snapshot> snapshot,
                    std::function<void(bool ok, const std::string& error)> done);
    // Waits until every snapshot handed over so far is written.
    void waitForWrites();
    // What a snapshot held, so that the owner can count it as unsaved again
    // when writing it failed.
    struct Unwritten {
        std::vector<ObjectID> rows;
        std::vector<Removal> removals;
        bool metadata = false;
    };
    static Unwritten unwritten(const Snapshot& snapshot);
    // After a failed write: its metadata counts as unsaved again.
    void noteUnwritten(const Unwritten& unwritten);

private:
    struct Table;
    struct Join;
    PersistentStore(std::filesystem::path path, std::shared_ptr<const ObjectModel> model);
    void buildSchema();
    void ensureSchema();
    void exec(const std::string& sql);
    sqlite3_stmt* statement(const std::string& sql);
    void readMetadata();
    bool writeNow(const Snapshot& snapshot, std::string* error);  // writer thread
    // Frees the connection's cached pages.
    void releaseCache();
    void encodeRows(Snapshot& snapshot, const std::vector<ManagedObject*>& writes) const;

    std::filesystem::path path_;
    std::shared_ptr<const ObjectModel> model_;
    sqlite3* db_ = nullptr;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<std::unique_ptr<Join>> joins_;
    std::map<std::string, sqlite3_stmt*> statements_;
    Value::Dictionary metadata_;
    bool metadataDirty_ = false;
    ObjectID nextID_ = 1;
    ObjectID fileNextID_ = 1;  // writer thread: what Z_PRIMARYKEY holds
    int migratedFrom_ = 0;
    std::unique_ptr<SerialQueue> writer_;
};

}  // namespace pelorin
