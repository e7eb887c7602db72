// Column forms of the store file
// ------------------------------
// One table per root entity, named after it, holding the objects of that
// entity and all its subentities:
//   "Z_PK"   INTEGER PRIMARY KEY  the object identifier (never reused)
//   "Z_ENT"  TEXT                 the entity name of the object
//   one column per attribute of any entity of the family, named after the
//   attribute, and one column per to-one relationship, named after it.
// Attribute values by type (NULL is "no value" for every type):
//   Boolean        INTEGER 0 or 1
//   Integer        INTEGER (64-bit)
//   Double         REAL
//   String         TEXT (UTF-8)
//   Date           REAL, seconds since 2001-01-01 00:00:00 UTC
//   Binary         BLOB
//   StringList     TEXT, a JSON array of strings, e.g. ["a","b"] (archived)
//   Transformable  BLOB, the archive bytes exactly as the owner encoded them
//                  (a hook's condition is its keyed-archive property list)
// A to-one relationship column holds the destination's Z_PK. Both ends of a
// one-to-one pair have a column. A to-many relationship is not stored when its
// inverse is a to-one (it is rebuilt from the inverse's column) unless it is
// ordered; ordered ones, ones without an inverse and one end of each
// many-to-many pair are stored in a join table
//   "J_<Entity>_<relationship>" (owner INTEGER, position INTEGER, member INTEGER)
// with one row per member, positions 0, 1, ... in the relationship's order.
// "Z_METADATA" (key TEXT PRIMARY KEY, value) holds the metadata dictionary
// (TEXT, INTEGER, REAL or BLOB by the value's kind; Booleans as INTEGER).
// "Z_PRIMARYKEY" (next INTEGER) holds the next identifier to hand out.
// PRAGMA user_version is the model version. The file runs in WAL mode.
#include "platform/store/PersistentStore.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/SerialQueue.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// Table and column names cannot be bound as parameters, so they go into the SQL text as quoted
// identifiers. A quote inside a name is doubled: a"b becomes "a""b".
std::string quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// An entity comes before its subentities, so buildSchema() meets the root first and the root's
// columns lead the table.
void collect(const EntityDescription* e, std::vector<const EntityDescription*>& out) {
    out.push_back(e);
    for (const EntityDescription* s : e->subentities()) collect(s, out);
}

std::string key(const RelationshipDescription& r) { return r.entity->name() + "." + r.name; }

// Whether a to-many relationship has its own join table.
bool isStored(const RelationshipDescription& r) {
    if (!r.toMany) return false;
    // An ordered list needs the table for its positions, and without an inverse nothing else
    // records the members.
    if (r.ordered || !r.inverse) return true;
    if (!r.inverse->toMany) return false;
    if (r.inverse->ordered) return false;
    // Of two unordered to-many ends the one with the smaller key gets the table: A.members is
    // stored, B.groups is not. The comparison comes out the same whichever end asks.
    return key(r) < key(*r.inverse);
}

std::string errorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace

// How one root entity and its subentities map to one table. `sources` has for each entity one
// entry per column, in the order of `columns`, so load() and writeNow() get from a column to a
// slot by index. A column that belongs to another entity of the family stays None.
struct PersistentStore::Table {
    const EntityDescription* root = nullptr;
    std::string name;
    std::vector<std::string> columns;  // after Z_PK and Z_ENT
    std::unordered_map<std::string, int> columnIndex;
    struct Source {
        enum Kind { None, Attribute, Relationship } kind = None;
        int slot = -1;
    };
    // Per entity of the family: what each column holds for it.
    std::unordered_map<const EntityDescription*, std::vector<Source>> sources;
    std::string insertSQL, deleteSQL;
};

// One join table. It is made for the entity that declares the relationship, and objects of its
// subentities share it as owners.
struct PersistentStore::Join {
    const RelationshipDescription* rel = nullptr;
    std::string name;
    std::string insertSQL, deleteOwnerSQL, deleteMemberSQL;
};

// Prepares the mapping and the SQL text; open() connects to the file afterwards. The model must be
// finalised already, since buildSchema() reads slot numbers and inverses.
PersistentStore::PersistentStore(std::filesystem::path path, std::shared_ptr<const ObjectModel> model)
    : path_(std::move(path)), model_(std::move(model)),
      writer_(std::make_unique<SerialQueue>("PersistentStore.writer")) {
    buildSchema();
}

// The writer goes first because its queued tasks still use the statements and the connection, and
// the statements go before the connection they were prepared on.
PersistentStore::~PersistentStore() {
    writer_.reset();  // finishes the writes handed over
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    if (db_) sqlite3_close_v2(db_);
}

// Derives the tables, the join tables and their SQL from the model alone, without touching the
// file. The order of joins_ set here is also the layout of the counts and members in a snapshot,
// so encodeRows() and writeNow() must both walk it in this order.
void PersistentStore::buildSchema() {
    for (const EntityDescription* e : model_->entities()) {
        if (e->parent()) continue;
        auto t = std::make_unique<Table>();
        t->root = e;
        t->name = e->name();
        std::vector<const EntityDescription*> family;
        collect(e, family);
        std::unordered_map<std::string, bool> isRel;
        // Two subentities may declare the same name and then share one column, since a row belongs
        // to a single entity and is read by that entity's sources. A name that is an attribute in
        // one and a to-one in another is refused.
        auto addColumn = [&](const std::string& name, bool rel) {
            auto it = isRel.find(name);
            if (it != isRel.end()) {
                if (it->second != rel)
                    throw PersistentStoreError(PersistentStoreError::Kind::Schema,
                                               "The name " + name + " in " + t->name +
                                                   " is both an attribute and a relationship.");
                return;
            }
            isRel[name] = rel;
            t->columnIndex[name] = static_cast<int>(t->columns.size());
            t->columns.push_back(name);
        };
        for (const EntityDescription* f : family) {
            for (const auto& a : f->ownAttributes()) addColumn(a->name, false);
            for (const auto& r : f->ownRelationships())
                if (!r->toMany) addColumn(r->name, true);
        }
        for (const EntityDescription* f : family) {
            // Every column starts as None. attributes() and relationships() include what is
            // inherited, so a subentity's entry covers its parent's columns too.
            std::vector<Table::Source> src(t->columns.size());
            for (const AttributeDescription* a : f->attributes())
                src[static_cast<std::size_t>(t->columnIndex[a->name])] = {Table::Source::Attribute, a->index};
            for (const RelationshipDescription* r : f->relationships())
                if (!r->toMany)
                    src[static_cast<std::size_t>(t->columnIndex[r->name])] = {Table::Source::Relationship,
                                                                    r->index};
            t->sources[f] = std::move(src);
        }
        // Parameters 1 and 2 are the key and the entity name, and column i of the table is
        // parameter i + 3; writeNow() binds by that rule. Three columns give ?,?,?,?,?.
        std::string cols = "\"Z_PK\",\"Z_ENT\"", params = "?,?";
        for (const std::string& c : t->columns) {
            cols += "," + quote(c);
            params += ",?";
        }
        // One statement serves new and changed objects. A replace drops the old row whole, so each
        // write has to supply all values of the object, not just the changed ones.
        t->insertSQL = "INSERT OR REPLACE INTO " + quote(t->name);
        t->insertSQL.append(" (").append(cols).append(") VALUES (").append(params).append(")");
        t->deleteSQL = "DELETE FROM " + quote(t->name) + " WHERE \"Z_PK\" = ?";
        tables_.push_back(std::move(t));
    }
    // Goes by declared relationships, not inherited ones; otherwise each subentity would get a
    // table of its own for the same relationship.
    for (const EntityDescription* e : model_->entities())
        for (const auto& r : e->ownRelationships())
            if (isStored(*r)) {
                auto j = std::make_unique<Join>();
                j->rel = r.get();
                j->name = "J_" + e->name() + "_" + r->name;
                j->insertSQL = "INSERT INTO " + quote(j->name) + " (owner, position, member) VALUES (?, ?, ?)";
                j->deleteOwnerSQL = "DELETE FROM " + quote(j->name) + " WHERE owner = ?";
                j->deleteMemberSQL = "DELETE FROM " + quote(j->name) + " WHERE member = ?";
                joins_.push_back(std::move(j));
            }
}

void PersistentStore::exec(const std::string& sql) {
    char* msg = nullptr;
    // The message is allocated by SQLite, so it is copied and freed before the throw.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        std::string text = msg ? msg : errorText(db_);
        sqlite3_free(msg);
        throw PersistentStoreError(PersistentStoreError::Kind::Io, text);
    }
}

// Returns a statement prepared once per SQL text and kept until the store is destroyed. It comes
// back reset and with its parameters cleared to NULL, which writeNow() relies on for values it
// leaves unbound. Two uses of the same text share one statement, so the first must be done before
// the second begins.
sqlite3_stmt* PersistentStore::statement(const std::string& sql) {
    auto it = statements_.find(sql);  // a handful of statements: the lookup is cheap
    if (it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw PersistentStoreError(PersistentStoreError::Kind::Io, errorText(db_));
    statements_[sql] = st;
    return st;
}

// Brings the tables up to the model by adding what is missing: tables, columns and indexes. It
// runs after the migration steps and inside open()'s transaction, and leaves alone what the steps
// have already created.
void PersistentStore::ensureSchema() {
    for (const auto& t : tables_) {
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quote(t->name) +
                          " (\"Z_PK\" INTEGER PRIMARY KEY, \"Z_ENT\" TEXT NOT NULL";
        // The columns are declared without a type, so SQLite converts nothing and a value keeps
        // the storage class it was bound with; decode() goes by that class.
        for (const std::string& c : t->columns) sql += ", " + quote(c);
        exec(sql + ")");
        std::set<std::string> existing;
        sqlite3_stmt* st = nullptr;
        std::string info = "PRAGMA table_info(" + quote(t->name) + ")";
        if (sqlite3_prepare_v2(db_, info.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw PersistentStoreError(PersistentStoreError::Kind::Io, errorText(db_));
        // Column 1 of table_info is the column's name. The names are all read and the statement
        // finalised before an ALTER TABLE changes the table.
        while (sqlite3_step(st) == SQLITE_ROW)
            existing.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        for (const std::string& c : t->columns)
            if (!existing.count(c)) exec("ALTER TABLE " + quote(t->name) + " ADD COLUMN " + quote(c));
    }
    for (const auto& j : joins_) {
        // The key allows one member per position and also suits load(), which reads in owner and
        // position order. The index on member serves the deletes by member when an object is
        // removed.
        exec("CREATE TABLE IF NOT EXISTS " + quote(j->name) +
             " (owner INTEGER NOT NULL, position INTEGER NOT NULL, member INTEGER NOT NULL,"
             " PRIMARY KEY (owner, position))");
        exec("CREATE INDEX IF NOT EXISTS " + quote(j->name + "_member") + " ON " + quote(j->name) +
             " (member)");
    }
    exec("CREATE TABLE IF NOT EXISTS \"Z_METADATA\" (key TEXT PRIMARY KEY, value)");
    exec("CREATE TABLE IF NOT EXISTS \"Z_PRIMARYKEY\" (next INTEGER NOT NULL)");
}

// Looks at a file without changing or creating it, hence the read-only open. Opening alone proves
// little, as SQLite reads the file only when a statement needs it; reading user_version is the
// real test. Problems are reported in the result, not thrown.
PersistentStore::FileInfo PersistentStore::inspect(const std::filesystem::path& path) {
    FileInfo info;
    std::error_code ec;
    // With an error code, a path that cannot be examined counts as not existing instead of
    // throwing.
    info.exists = std::filesystem::exists(path, ec);
    if (!info.exists) return info;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            info.version = sqlite3_column_int(st, 0);
            info.readable = true;
        } else {
            info.error = errorText(db);
        }
        sqlite3_finalize(st);
        // A zero-length file has version 0 and no schema entries, so it stays readable and open()
        // builds the schema in it. A single table is enough to count as another kind of database.
        if (info.readable && info.version == 0) {
            // Version 0 is an empty file, or a database that is not ours.
            rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
            if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0) {
                info.readable = false;
                info.error = "The file is a database of another kind.";
            } else if (rc != SQLITE_OK) {
                info.readable = false;
                info.error = errorText(db);
            }
            sqlite3_finalize(st);
        }
    } else {
        info.error = errorText(db);
    }
    // Needed after a failed open as well, since SQLite normally hands out a handle in that case
    // too.
    sqlite3_close_v2(db);
    return info;
}

// Inspects the file, connects to it, and creates or migrates the schema if its version is lower
// than the model's. The version checks come before the writable connection is made, so a file that
// is refused is not altered. Mode::AsIs accepts only an existing file of exactly the model's
// version.
std::shared_ptr<PersistentStore> PersistentStore::open(const std::filesystem::path& path,
                                                       std::shared_ptr<const ObjectModel> model,
                                                       Mode mode,
                                                       const std::vector<MigrationStep>& steps) {
    using K = PersistentStoreError::Kind;
    // Read before `model` is moved into the store below.
    const int current = model->version();
    FileInfo info = inspect(path);
    if (info.exists && !info.readable)
        throw PersistentStoreError(K::Unreadable, "The data file at " + path.string() +
                                                      " could not be read: " + info.error);
    if (!info.exists && mode == Mode::AsIs)
        throw PersistentStoreError(K::Io, "There is no data file at " + path.string() + ".");
    if (info.exists && info.version > current)
        throw PersistentStoreError(K::NewerVersion,
                                   "The data file at " + path.string() + " is of model version " +
                                       std::to_string(info.version) + ", newer than this build's " +
                                       std::to_string(current) + ".");
    if (mode == Mode::AsIs && info.version != current)
        throw PersistentStoreError(K::WrongVersion, "The data file at " + path.string() +
                                                        " is not of model version " +
                                                        std::to_string(current) + ".");

    // From here the store owns the handle, so a throw further down closes the connection through
    // the destructor.
    std::shared_ptr<PersistentStore> s(new PersistentStore(path, std::move(model)));
    int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Migrate ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &s->db_, flags, nullptr) != SQLITE_OK)
        throw PersistentStoreError(K::Io, "The data file at " + path.string() +
                                              " could not be opened: " + errorText(s->db_));
    sqlite3_busy_timeout(s->db_, 5000);
    // WAL cannot be switched on inside a transaction, so it comes before BEGIN. It is recorded in
    // the file, whereas the synchronous setting applies to this connection.
    if (mode == Mode::Migrate) {
        s->exec("PRAGMA journal_mode=WAL");
        s->exec("PRAGMA synchronous=NORMAL");
    }

    const bool fresh = !info.exists || info.version == 0;
    if (fresh || info.version < current) {
        try {
            // Everything up to the new version number is one transaction, so after a failure the
            // file keeps its old version and contents.
            s->exec("BEGIN IMMEDIATE");
            if (!fresh) {
                // Steps run version by version, whatever order they are listed in: from 3 to 5,
                // those with fromVersion 3 run first, then those with 4. Steps for the same
                // version keep their listed order. A version without steps is passed over, leaving
                // new tables and columns to ensureSchema().
                for (int v = info.version; v < current; ++v)
                    for (const MigrationStep& step : steps)
                        if (step.fromVersion == v)
                            for (const std::string& sql : step.statements) s->exec(sql);
            }
            s->ensureSchema();
            s->exec("PRAGMA user_version = " + std::to_string(current));
            s->exec("COMMIT");
        } catch (const PersistentStoreError& e) {
            // Called directly, not through exec(), so that a failing rollback cannot replace the
            // error being reported.
            sqlite3_exec(s->db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw PersistentStoreError(fresh ? K::Io : K::MigrationFailed,
                                       std::string(fresh ? "Creating" : "Migrating") +
                                           " the data file failed: " + e.what());
        }
        if (!fresh) s->migratedFrom_ = info.version;
    }
    // A file of the current version skips the schema step, so a missing Z_METADATA table shows up
    // here first and is reported as unreadable.
    try {
        s->readMetadata();
    } catch (const PersistentStoreError& e) {
        throw PersistentStoreError(K::Unreadable, e.what());
    }
    return s;
}

// Reads the metadata and works out the next free identifier. The kind of a value comes from its
// storage class alone, so a boolean returns as an integer and a date as a real; a NULL leaves its
// key out.
void PersistentStore::readMetadata() {
    metadata_.clear();
    sqlite3_stmt* st = statement("SELECT key, value FROM \"Z_METADATA\"");
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        switch (sqlite3_column_type(st, 1)) {
            case SQLITE_INTEGER: metadata_[k] = Value(static_cast<std::int64_t>(sqlite3_column_int64(st, 1))); break;
            case SQLITE_FLOAT: metadata_[k] = Value(sqlite3_column_double(st, 1)); break;
            case SQLITE_TEXT:
                metadata_[k] = Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
                break;
            case SQLITE_BLOB: {
                auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 1));
                metadata_[k] = Value(Bytes(p, p + sqlite3_column_bytes(st, 1)));
                break;
            }
            default: break;
        }
    }
    sqlite3_reset(st);
    st = statement("SELECT next FROM \"Z_PRIMARYKEY\"");
    if (sqlite3_step(st) == SQLITE_ROW) nextID_ = std::max<ObjectID>(1, sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    // The stored number may lag behind the rows, so each table's highest key counts too: with 10
    // stored and 14 in use, the next is 15. On an empty table max() gives NULL, which reads as 0
    // and asks for at least 1.
    for (const auto& t : tables_) {
        st = statement("SELECT max(\"Z_PK\") FROM " + quote(t->name));
        if (sqlite3_step(st) == SQLITE_ROW) nextID_ = std::max<ObjectID>(nextID_, sqlite3_column_int64(st, 0) + 1);
        sqlite3_reset(st);
    }
    // What writeNow() takes the file to cover. It is kept apart from nextID_, which snapshot() can
    // raise before anything is written.
    fileNextID_ = nextID_;
}

// Changes memory alone; the flag makes the next snapshot() carry a copy of the whole dictionary.
void PersistentStore::setMetadata(Value::Dictionary metadata) {
    metadata_ = std::move(metadata);
    metadataDirty_ = true;
}

void PersistentStore::setMetadataValue(const std::string& key, Value value) {
    metadata_[key] = std::move(value);
    metadataDirty_ = true;
}

namespace {

// Strings and data go straight into the object's slot; false for the other
// kinds.
bool decodeInPlace(sqlite3_stmt* st, int col, AttributeType type, AttributeSlot& slot) {
    // Saves building a Value for the large kinds. The stored class is tested along with the type,
    // so a value that does not match goes on to decode(), which turns it into no value.
    const int ct = sqlite3_column_type(st, col);
    if (type == AttributeType::String && ct == SQLITE_TEXT) {
        slot.assignText(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                         static_cast<std::size_t>(sqlite3_column_bytes(st, col))));
        return true;
    }
    if ((type == AttributeType::Binary || type == AttributeType::Transformable) && ct == SQLITE_BLOB) {
        slot.assignData(static_cast<const std::uint8_t*>(sqlite3_column_blob(st, col)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
        return true;
    }
    return false;
}

// Reads one column as the attribute's type. Numbers are taken from either numeric class, so a Date
// stored as the integer 5 reads as 5.0 seconds. Other mismatches give a null Value rather than an
// error, so one odd cell does not stop a load.
Value decode(sqlite3_stmt* st, int col, AttributeType type) {
    int ct = sqlite3_column_type(st, col);
    if (ct == SQLITE_NULL) return Value();
    switch (type) {
        case AttributeType::Boolean:
            if (ct == SQLITE_INTEGER) return Value(sqlite3_column_int64(st, col) != 0);
            if (ct == SQLITE_FLOAT) return Value(sqlite3_column_double(st, col) != 0);
            return Value();
        case AttributeType::Integer:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT)
                return Value(static_cast<std::int64_t>(sqlite3_column_int64(st, col)));
            return Value();
        case AttributeType::Double:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) return Value(sqlite3_column_double(st, col));
            return Value();
        case AttributeType::Date:
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT)
                return Value(Date{sqlite3_column_double(st, col)});
            return Value();
        case AttributeType::String:
            if (ct != SQLITE_TEXT) return Value();
            return Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(st, col))));
        case AttributeType::Binary:
        case AttributeType::Transformable: {
            if (ct != SQLITE_BLOB) return Value();
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, col));
            return Value(Bytes(p, p + sqlite3_column_bytes(st, col)));
        }
        case AttributeType::StringList: {
            if (ct != SQLITE_TEXT) return Value();
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            // With exceptions off, malformed text gives a discarded value, which is not an array
            // and so ends as null. One element that is not a string drops the whole list: ["a",1]
            // reads as null.
            nlohmann::json j = nlohmann::json::parse(
                text, text + sqlite3_column_bytes(st, col), nullptr, false);
            if (!j.is_array()) return Value();
            Value::Array a;
            for (const auto& e : j) {
                if (!e.is_string()) return Value();
                a.emplace_back(e.get<std::string>());
            }
            return Value(std::move(a));
        }
    }
    return Value();
}

void bindValue(sqlite3_stmt* st, int col, const Value& v, AttributeType type) {
    switch (v.kind()) {
        case Value::Kind::Null: sqlite3_bind_null(st, col); return;
        case Value::Kind::Bool: sqlite3_bind_int64(st, col, *v.boolPtr() ? 1 : 0); return;
        case Value::Kind::Integer: sqlite3_bind_int64(st, col, *v.integerPtr()); return;
        case Value::Kind::Real: sqlite3_bind_double(st, col, *v.realPtr()); return;
        case Value::Kind::String:
            sqlite3_bind_text(st, col, v.stringPtr()->data(), static_cast<int>(v.stringPtr()->size()),
                              SQLITE_TRANSIENT);
            return;
        case Value::Kind::Data:
            sqlite3_bind_blob(st, col, v.dataPtr()->data(), static_cast<int>(v.dataPtr()->size()),
                              SQLITE_TRANSIENT);
            return;
        case Value::Kind::Date: sqlite3_bind_double(st, col, v.datePtr()->secondsSinceReferenceDate); return;
        case Value::Kind::Array: {
            if (type != AttributeType::StringList) break;
            nlohmann::json j = nlohmann::json::array();
            for (const Value& e : *v.arrayPtr())
                if (const std::string* s = e.stringPtr()) j.push_back(*s);
            // Invalid UTF-8 becomes replacement characters; the default handler would throw and
            // fail the whole save.
            std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            // SQLITE_TRANSIENT makes SQLite take a copy, which is needed here: `text` is gone
            // before the statement is stepped.
            sqlite3_bind_text(st, col, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            return;
        }
        case Value::Kind::Dictionary: break;
    }
    sqlite3_bind_null(st, col);
}

}  // namespace

// Fills the context in three passes: the rows with their attributes, then the to-one columns, then
// the join tables. References wait until every table has been read, as a target may come in a
// later row or table. A store error gives false and a message, and noteLoaded() is then not
// reached.
bool PersistentStore::load(ObjectContext& ctx, std::string* error) {
    struct Pending {
        ManagedObject* object;
        const RelationshipDescription* rel;
        ObjectID target;
    };
    std::vector<Pending> pending;
    std::vector<ManagedObject*> loaded;
    try {
        for (const auto& t : tables_) {
            sqlite3_stmt* st = statement("SELECT * FROM " + quote(t->name));
            int n = sqlite3_column_count(st);
            // Columns are matched by name: one added by ALTER TABLE stands last in the file
            // whatever its place in the model. A column the model does not know stays -1 and is
            // ignored.
            std::vector<int> colToTable(static_cast<std::size_t>(n), -1);
            int pkCol = -1, entCol = -1;
            for (int c = 0; c < n; ++c) {
                std::string name = sqlite3_column_name(st, c);
                if (name == "Z_PK") pkCol = c;
                else if (name == "Z_ENT") entCol = c;
                else if (auto it = t->columnIndex.find(name); it != t->columnIndex.end())
                    colToTable[static_cast<std::size_t>(c)] = it->second;
            }
            if (pkCol < 0 || entCol < 0)
                throw PersistentStoreError(PersistentStoreError::Kind::Unreadable,
                                           "The table " + t->name + " has no identifier columns.");
            // Holds just the entities of this table's family; a row naming another one is skipped
            // with a message and the load goes on.
            std::unordered_map<std::string, const EntityDescription*> entities;
            for (const auto& [e, src] : t->sources) entities[e->name()] = e;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                ObjectID id = sqlite3_column_int64(st, pkCol);
                const char* ename = reinterpret_cast<const char*>(sqlite3_column_text(st, entCol));
                auto eit = entities.find(ename ? ename : "");
                if (eit == entities.end()) {
                    std::cerr << "PersistentStore: skipped object " << id << " of unknown entity "
                              << (ename ? ename : "") << "\n";
                    continue;
                }
                const EntityDescription* e = eit->second;
                ManagedObject* o = ctx.loadObject(*e, id);
                if (!o) continue;
                const auto& src = t->sources.at(e);
                for (int c = 0; c < n; ++c) {
                    int tc = colToTable[static_cast<std::size_t>(c)];
                    if (tc < 0) continue;
                    const Table::Source& s = src[static_cast<std::size_t>(tc)];
                    if (s.kind == Table::Source::Attribute) {
                        const AttributeDescription* a = e->attributes()[static_cast<std::size_t>(s.slot)];
                        AttributeSlot& slot = o->valueAt(static_cast<std::size_t>(s.slot));
                        if (!decodeInPlace(st, c, a->type, slot)) slot.assign(decode(st, c, a->type));
                        o->shareText(s.slot);
                        o->touch();
                    } else if (s.kind == Table::Source::Relationship &&
                               sqlite3_column_type(st, c) == SQLITE_INTEGER) {
                        pending.push_back({o, e->relationships()[static_cast<std::size_t>(s.slot)],
                                           sqlite3_column_int64(st, c)});
                    }
                }
                loaded.push_back(o);
            }
            // The loop also ends on an error, so anything but DONE means that rows may be missing.
            if (rc != SQLITE_DONE)
                throw PersistentStoreError(PersistentStoreError::Kind::Unreadable, errorText(db_));
            sqlite3_reset(st);
        }
        std::size_t dangling = 0;
        for (const Pending& p : pending) {
            ManagedObject* target = ctx.registeredObject(p.target);
            // A target that was not loaded or is of the wrong entity is counted and dropped,
            // leaving the slot empty, so the lists built below hold no foreign kinds.
            if (!target || !target->entity().isKindOf(*p.rel->destination)) {
                ++dangling;
                continue;
            }
            p.object->slotFor(p.rel->index).one = target;
            // A to-many side takes its members from the to-one side: each object whose column
            // holds 4 is added to the list of object 4. In a one-to-one pair both ends have a
            // column, so nothing is filled in for the other end here.
            if (p.rel->inverse && p.rel->inverse->toMany) {
                auto& slot = target->slotFor(p.rel->inverse->index);
                if (!slot.many) slot.many = std::make_unique<ObjectList>(p.rel->inverse->ordered);
                slot.many->add(p.object);
            }
        }
        for (const auto& j : joins_) {
            const RelationshipDescription& r = *j->rel;
            sqlite3_stmt* st = statement("SELECT owner, member FROM " + quote(j->name) +
                                         " ORDER BY owner, position");
            std::unordered_map<ManagedObject*, std::vector<ManagedObject*>> orders;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                ManagedObject* owner = ctx.registeredObject(sqlite3_column_int64(st, 0));
                ManagedObject* member = ctx.registeredObject(sqlite3_column_int64(st, 1));
                if (!owner || !member || !owner->entity().isKindOf(*r.entity) ||
                    !member->entity().isKindOf(*r.destination)) {
                    ++dangling;
                    continue;
                }
                // With a to-one inverse the members are already in the list from the columns
                // above; the table adds nothing but their order.
                if (r.inverse && !r.inverse->toMany) {
                    orders[owner].push_back(member);
                    continue;
                }
                auto& slot = owner->slotFor(r.index);
                if (!slot.many) slot.many = std::make_unique<ObjectList>(r.ordered);
                slot.many->add(member);
                // One table may serve both ends of a many-to-many pair, so the other end is filled
                // from it too. If both are ordered, each has a table and fills itself.
                if (r.inverse && !isStored(*r.inverse)) {
                    auto& inv = member->slotFor(r.inverse->index);
                    if (!inv.many) inv.many = std::make_unique<ObjectList>(r.inverse->ordered);
                    inv.many->add(owner);
                }
            }
            if (rc != SQLITE_DONE)
                throw PersistentStoreError(PersistentStoreError::Kind::Unreadable, errorText(db_));
            sqlite3_reset(st);
            // Order rebuilt lists by the join table; members missing there go last.
            for (auto& [owner, order] : orders) {
                auto& slot = owner->slotFor(r.index);
                // No list means that no column points to this owner, so its join rows are ignored.
                if (!slot.many) continue;
                std::vector<ManagedObject*> sorted;
                std::unordered_set<ManagedObject*> placed;
                // The to-one columns decide who is a member, the table only where. With members a,
                // b, c and rows c, a, d the result is c, a, b: d is not a member and b has no row.
                // `placed` keeps a member with two rows from being listed twice.
                for (ManagedObject* m : order)
                    if (slot.many->contains(m) && placed.insert(m).second) sorted.push_back(m);
                for (ManagedObject* m : slot.many->items())
                    if (!placed.count(m)) sorted.push_back(m);
                slot.many->clear();
                for (ManagedObject* m : sorted) slot.many->add(m);
            }
        }
        if (dangling)
            std::cerr << "PersistentStore: ignored " << dangling
                      << " references to objects that are not in " << path_.string() << "\n";
        // Comes after the last relationship is set, so the context is told of the objects once
        // they are complete.
        for (ManagedObject* o : loaded) ctx.noteLoaded(o);
    } catch (const PersistentStoreError& e) {
        if (error) *error = e.what();
        return false;
    }
    releaseCache();
    return true;
}

// The rows of one save. Per row: its attribute values that are not null in
// `bytes`, each as slot (2 bytes), kind (1 byte) and payload, so that taking
// the snapshot costs one copy of the values' bytes and no allocation per
// value; in `refs`, first one entry per relationship slot (the to-one
// target, 0 for none or for a to-many), then for each join table the row's
// entity owns (in the order of joins_), the member count followed by the
// members.
namespace {

// A byte buffer whose pages are mapped and filled by the kernel in one go
// when it is sized: touching tens of megabytes of fresh heap page by page
// costs more than copying the bytes into them.
class PopulatedBuffer {
public:
    PopulatedBuffer() = default;
    ~PopulatedBuffer() { release(); }
    PopulatedBuffer(const PopulatedBuffer&) = delete;
    PopulatedBuffer& operator=(const PopulatedBuffer&) = delete;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Moves the contents to a larger mapping and does not shrink. The old mapping is released
    // after the copy, and release() leaves size_ alone because the contents still count. If mmap
    // fails, the old buffer is untouched.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        capacity = std::max<std::size_t>(capacity, 4096);
        void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                         -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (size_) std::memcpy(p, data_, size_);
        release();
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
    }
    void append(const void* bytes, std::size_t n) {
        // Doubling keeps the copies few when the size given up front was short: with 4000 of 4096
        // bytes in use, 200 more give a capacity of 8192.
        if (size_ + n > capacity_) reserve(std::max(capacity_ * 2, size_ + n));
        // An empty value may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n) std::memcpy(data_ + size_, bytes, n);
        size_ += n;
    }

private:
    void release() {
        if (data_) ::munmap(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
    }
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

// What one save needs, copied out of the objects so that the writer does not read them while they
// change. Rows hold offsets, not pointers, because `bytes` and `refs` may move as they grow.
struct PersistentStore::Snapshot {
    enum Kind : std::uint8_t { Integer, Real, Text, Blob };
    struct Row {
        ObjectID id = 0;
        const EntityDescription* entity = nullptr;
        // Set for objects that the file does not hold yet; writeNow() then skips deleting old join
        // rows.
        bool inserted = false;
        std::size_t bytes = 0;
        std::size_t byteCount = 0;
        std::size_t refs = 0;
    };
    std::vector<Row> rows;
    PopulatedBuffer bytes;
    std::vector<ObjectID> refs;
    std::vector<Removal> removals;
    bool hasMetadata = false;
    Value::Dictionary metadata;
    ObjectID nextID = 0;
    // Rows encoded earlier, off the main thread; only those of `partRows`
    // are written (the others changed since, or went).
    std::vector<std::shared_ptr<const Snapshot>> parts;
    std::vector<ObjectID> partRows;

    // Bytes putSlot() takes for `v` (at least, for a string list).
    static std::size_t sizeOf(const AttributeSlot& v) {
        // 7 is slot (2), kind (1) and length (4); 11 is slot, kind and an 8-byte number. A string
        // list counts as 11 here too, and append() grows the buffer if that falls short.
        if (auto text = v.text()) return 7 + text->size();
        if (auto data = v.dataBytes()) return 7 + data->size();
        return v.isNull() ? 0 : 11;
    }
    // Bytes putValue() takes for `v` (at least, for a string list).
    static std::size_t sizeOf(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Null:
            case Value::Kind::Dictionary: return 0;
            case Value::Kind::String: return 7 + v.stringPtr()->size();
            case Value::Kind::Data: return 7 + v.dataPtr()->size();
            case Value::Kind::Array: {
                // 9 is the 7-byte head and the two brackets; each string adds its quotes and a
                // comma. For ["a","b"] that is 9 + 4 + 4 = 17, against 16 bytes used; escaped
                // characters can take more.
                std::size_t n = 9;
                for (const Value& e : *v.arrayPtr())
                    if (const std::string* str = e.stringPtr()) n += str->size() + 3;
                return n;
            }
            default: return 11;
        }
    }
    template <class T>
    void put(const T& v) {
        // Raw bytes in the machine's own order and without alignment, as the buffer is read back
        // in this same process, through memcpy in writeNow().
        bytes.append(&v, sizeof v);
    }
    void putSlot(int slot, const AttributeSlot& v, AttributeType type) {
        auto putBytes = [&](Kind k, std::string_view b) {
            put(static_cast<std::uint16_t>(slot));
            put(static_cast<std::uint8_t>(k));
            put(static_cast<std::uint32_t>(b.size()));
            bytes.append(b.data(), b.size());
        };
        if (auto text = v.text())
            putBytes(Text, *text);
        else if (auto data = v.dataBytes())
            putBytes(Blob, *data);
        else if (!v.isNull())
            putValue(slot, v.value(), type);
    }
    void putValue(int slot, const Value& v, AttributeType type) {
        auto head = [&](Kind k) {
            put(static_cast<std::uint16_t>(slot));
            put(static_cast<std::uint8_t>(k));
        };
        auto putBytes = [&](Kind k, const void* p, std::size_t n) {
            head(k);
            put(static_cast<std::uint32_t>(n));
            bytes.append(p, n);
        };
        switch (v.kind()) {
            // A null makes no entry, so its column is left unbound and becomes NULL.
            case Value::Kind::Null: return;
            // Widened to 64 bits, because writeNow() takes eight bytes for each Integer.
            case Value::Kind::Bool: head(Integer); put(static_cast<std::int64_t>(*v.boolPtr() ? 1 : 0)); return;
            case Value::Kind::Integer: head(Integer); put(*v.integerPtr()); return;
            case Value::Kind::Real: head(Real); put(*v.realPtr()); return;
            case Value::Kind::Date: head(Real); put(v.datePtr()->secondsSinceReferenceDate); return;
            case Value::Kind::String: putBytes(Text, v.stringPtr()->data(), v.stringPtr()->size()); return;
            case Value::Kind::Data: putBytes(Blob, v.dataPtr()->data(), v.dataPtr()->size()); return;
            case Value::Kind::Array: {
                if (type != AttributeType::StringList) return;
                nlohmann::json j = nlohmann::json::array();
                for (const Value& e : *v.arrayPtr())
                    if (const std::string* str = e.stringPtr()) j.push_back(*str);
                std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                putBytes(Text, text.data(), text.size());
                return;
            }
            case Value::Kind::Dictionary: return;
        }
    }
};

// Appends one row per object, in the order of `writes`. It reads live objects, so they must not
// change meanwhile. The order in `refs` must match what writeNow() takes out: an object with
// target 5 in its first slot, no target in its second, and one owned join table with members 7, 8
// and 9 gives 5, 0, 3, 7, 8, 9.
void PersistentStore::encodeRows(Snapshot& snap, const std::vector<ManagedObject*>& writes) const {
    // Sized up front: growing a buffer of many megabytes costs copies and
    // page faults.
    std::size_t refCount = 0, byteCount = 0;
    for (const ManagedObject* o : writes) {
        refCount += o->entity().relationships().size() + 1;
        for (const AttributeSlot* v = o->valuesBegin(); v != o->valuesEnd(); ++v) byteCount += Snapshot::sizeOf(*v);
    }
    snap.rows.reserve(writes.size());
    snap.bytes.reserve(byteCount);
    snap.refs.reserve(refCount);
    for (ManagedObject* o : writes) {
        const EntityDescription& e = o->entity();
        Snapshot::Row row{o->objectID(), &e, o->isInserted(), snap.bytes.size(), 0, snap.refs.size()};
        const auto& attrs = e.attributes();
        for (std::size_t a = 0; a < attrs.size() && a < o->valueCount(); ++a)
            snap.putSlot(static_cast<int>(a), o->valueAt(a), attrs[a]->type);
        row.byteCount = snap.bytes.size() - row.bytes;
        const auto& rels = e.relationships();
        for (const RelationshipDescription* r : rels) {
            // To-many slots get a 0 as well, so that the position within the row's refs equals the
            // slot number.
            ManagedObject* target = r->toMany ? nullptr : o->slotFor(r->index).one;
            snap.refs.push_back(target ? target->objectID() : 0);
        }
        for (const auto& j : joins_) {
            if (!e.isKindOf(*j->rel->entity)) continue;
            const auto& slot = o->slotFor(j->rel->index);
            // An object without a list still writes the count 0, or writeNow() would take the next
            // number for this table's count.
            snap.refs.push_back(slot.many ? static_cast<ObjectID>(slot.many->size()) : 0);
            if (slot.many)
                for (ManagedObject* m : *slot.many) snap.refs.push_back(m->objectID());
        }
        snap.rows.push_back(row);
    }
}

std::shared_ptr<PersistentStore::Snapshot> PersistentStore::encodeNewRows(
    std::vector<ManagedObject*> objects) const {
    // With ascending keys SQLite can append at the end of the table's tree, which costs less than
    // inserting at scattered places.
    std::sort(objects.begin(), objects.end(),
              [](const ManagedObject* a, const ManagedObject* b) { return a->objectID() < b->objectID(); });
    auto snap = std::make_shared<Snapshot>();
    encodeRows(*snap, objects);
    // The rows are for objects not yet in the file, so the flag is set whatever the objects
    // themselves say.
    for (Snapshot::Row& row : snap->rows) row.inserted = true;
    return snap;
}

// Copies what is to be saved, so that the objects may change while the writer works.
// `encodedStillValid` names the rows of `encoded` that may be written; changed objects belong in
// `writes`, which are encoded now.
std::shared_ptr<PersistentStore::Snapshot> PersistentStore::snapshot(
    const std::vector<ManagedObject*>& writes, const std::vector<Removal>& removals, ObjectID nextID,
    std::vector<std::shared_ptr<const Snapshot>> encoded, std::vector<ObjectID> encodedStillValid) {
    auto snap = std::make_shared<Snapshot>();
    encodeRows(*snap, writes);
    snap->parts = std::move(encoded);
    snap->partRows = std::move(encodedStillValid);
    snap->removals = removals;
    // The flag is cleared when the copy is taken, so a change made during the write sets it again
    // for the next save. After a failed write noteUnwritten() restores it.
    if (metadataDirty_) {
        snap->hasMetadata = true;
        snap->metadata = metadata_;
        metadataDirty_ = false;
    }
    snap->nextID = nextID;
    nextID_ = std::max(nextID_, nextID);
    return snap;
}

// Lists what a snapshot was to save, so that a caller can hand it in again after a failure. Rows
// encoded earlier count by `partRows`, not by everything in their parts.
PersistentStore::Unwritten PersistentStore::unwritten(const Snapshot& snapshot) {
    Unwritten out;
    out.rows.reserve(snapshot.rows.size() + snapshot.partRows.size());
    for (const Snapshot::Row& r : snapshot.rows) out.rows.push_back(r.id);
    out.rows.insert(out.rows.end(), snapshot.partRows.begin(), snapshot.partRows.end());
    out.removals = snapshot.removals;
    out.metadata = snapshot.hasMetadata;
    return out;
}

void PersistentStore::noteUnwritten(const Unwritten& unwritten) {
    if (unwritten.metadata) metadataDirty_ = true;
}

// Goes through the writer's queue like writeAsync(), so both use the connection from one place.
// The lambda may capture by reference because the call waits for its result.
bool PersistentStore::write(const std::shared_ptr<Snapshot>& snapshot, std::string* error) {
    return writer_->sync([&] { return writeNow(*snapshot, error); });
}

// The task keeps its own share of the snapshot, so the caller may drop it. `done` is called from
// the writer's task, after the transaction has ended either way.
void PersistentStore::writeAsync(std::shared_ptr<Snapshot> snapshot,
                                 std::function<void(bool ok, const std::string& error)> done) {
    writer_->async([this, snapshot = std::move(snapshot), done = std::move(done)] {
        std::string error;
        bool ok = writeNow(*snapshot, &error);
        if (done) done(ok, error);
    });
}

void PersistentStore::waitForWrites() { writer_->drain(); }

// Writes one snapshot in one transaction: removals, then rows with their join rows, then metadata
// and the next identifier. Either everything is committed or the file keeps its former state. It
// is reached through the writer's queue, since the cached statements and fileNextID_ must not be
// used by two writes at once.
bool PersistentStore::writeNow(const Snapshot& snap, std::string* error) {
    std::unordered_map<const EntityDescription*, const Table*> tableOf;
    for (const auto& t : tables_) tableOf[t->root] = t.get();
    // Per entity: the parameter of each attribute and to-one slot (0: none).
    struct Columns {
        std::vector<int> attributes, relationships;
    };
    std::unordered_map<const EntityDescription*, Columns> columnsOf;
    auto step = [&](sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE)
            throw PersistentStoreError(PersistentStoreError::Kind::Io, errorText(db_));
    };
    try {
        // IMMEDIATE takes the write lock at the start, so a file that stays busy fails here and
        // not halfway through.
        exec("BEGIN IMMEDIATE");
        for (const Removal& gone : snap.removals) {
            const Table* t = tableOf.at(gone.entity->root());
            sqlite3_stmt* st = statement(t->deleteSQL);
            sqlite3_bind_int64(st, 1, gone.id);
            step(st);
            // The object may be an owner in one table and a member in another, or both in one
            // table where a relationship leads back to its own entity, hence two separate tests.
            for (const auto& j : joins_) {
                if (gone.entity->isKindOf(*j->rel->entity)) {
                    st = statement(j->deleteOwnerSQL);
                    sqlite3_bind_int64(st, 1, gone.id);
                    step(st);
                }
                if (gone.entity->isKindOf(*j->rel->destination)) {
                    st = statement(j->deleteMemberSQL);
                    sqlite3_bind_int64(st, 1, gone.id);
                    step(st);
                }
            }
        }
        // A row's offsets apply to the buffers of its own snapshot, so the two are kept together.
        std::vector<std::pair<const Snapshot*, const Snapshot::Row*>> rows;
        rows.reserve(snap.rows.size() + snap.partRows.size());
        if (!snap.parts.empty()) {
            // erase() takes an identifier out at its first match, so it is written once even if
            // two parts hold it. With 7 and 9 valid and a part holding 7, 8 and 9, row 8 is passed
            // over.
            std::unordered_set<ObjectID> valid(snap.partRows.begin(), snap.partRows.end());
            for (const auto& part : snap.parts)
                for (const Snapshot::Row& row : part->rows)
                    if (valid.erase(row.id)) rows.emplace_back(part.get(), &row);
        }
        for (const Snapshot::Row& row : snap.rows) rows.emplace_back(&snap, &row);
        for (const auto& [from, rowPtr] : rows) {
            const Snapshot& part = *from;  // the snapshot or an earlier encoded one
            const Snapshot::Row& row = *rowPtr;
            const EntityDescription& e = *row.entity;
            const Table* t = tableOf.at(e.root());
            sqlite3_stmt* st = statement(t->insertSQL);
            sqlite3_bind_int64(st, 1, row.id);
            sqlite3_bind_text(st, 2, e.name().c_str(), -1, SQLITE_STATIC);
            auto& cols = columnsOf[&e];
            if (cols.attributes.empty() && cols.relationships.empty()) {
                const auto& src = t->sources.at(&e);
                cols.attributes.assign(e.attributes().size(), 0);
                cols.relationships.assign(e.relationships().size(), 0);
                // Turns the list from column to slot round into one from slot to parameter. Column
                // 0 is parameter 3, after the key and the entity name. 0 is left for a slot
                // without a column, such as a to-many.
                for (std::size_t c = 0; c < src.size(); ++c) {
                    if (src[c].kind == Table::Source::Attribute)
                        cols.attributes[static_cast<std::size_t>(src[c].slot)] = static_cast<int>(c) + 3;
                    else if (src[c].kind == Table::Source::Relationship)
                        cols.relationships[static_cast<std::size_t>(src[c].slot)] = static_cast<int>(c) + 3;
                }
            }
            // Columns left unbound are NULL.
            const char* p = part.bytes.data() + row.bytes;
            const char* end = p + row.byteCount;
            auto take = [&](auto& v) {
                std::memcpy(&v, p, sizeof v);
                p += sizeof v;
            };
            while (p < end) {
                std::uint16_t slot = 0;
                std::uint8_t kind = 0;
                take(slot);
                take(kind);
                // A slot without a column gives 0. Its payload is still taken below, or the next
                // value would be read from the wrong place.
                int col = slot < cols.attributes.size() ? cols.attributes[slot] : 0;
                switch (kind) {
                    case Snapshot::Integer: {
                        std::int64_t v = 0;
                        take(v);
                        if (col) sqlite3_bind_int64(st, col, v);
                        break;
                    }
                    case Snapshot::Real: {
                        double v = 0;
                        take(v);
                        if (col) sqlite3_bind_double(st, col, v);
                        break;
                    }
                    default: {
                        std::uint32_t n = 0;
                        take(n);
                        // SQLite gets a pointer into the snapshot instead of a copy. That holds
                        // because the snapshot outlives the step() below.
                        if (col && kind == Snapshot::Text)
                            sqlite3_bind_text(st, col, p, static_cast<int>(n), SQLITE_STATIC);
                        else if (col)
                            sqlite3_bind_blob(st, col, p, static_cast<int>(n), SQLITE_STATIC);
                        p += n;
                        break;
                    }
                }
            }
            for (std::size_t r = 0; r < cols.relationships.size(); ++r) {
                ObjectID target = part.refs[row.refs + r];
                if (target && cols.relationships[r]) sqlite3_bind_int64(st, cols.relationships[r], target);
            }
            step(st);
            // The counts and members begin after the relationship slots. The entity test in this
            // loop has to be the same as in encodeRows(), or `at` would run out of step.
            std::size_t at = row.refs + e.relationships().size();
            for (const auto& j : joins_) {
                if (!e.isKindOf(*j->rel->entity)) continue;
                // The list of an object already in the file is written anew as a whole, and its
                // old rows go first because a pair of owner and position may not repeat.
                if (!row.inserted) {
                    st = statement(j->deleteOwnerSQL);
                    sqlite3_bind_int64(st, 1, row.id);
                    step(st);
                }
                auto count = static_cast<std::size_t>(part.refs[at++]);
                for (std::size_t k = 0; k < count; ++k) {
                    st = statement(j->insertSQL);
                    sqlite3_bind_int64(st, 1, row.id);
                    sqlite3_bind_int64(st, 2, static_cast<std::int64_t>(k));
                    sqlite3_bind_int64(st, 3, part.refs[at++]);
                    step(st);
                }
            }
        }
        if (snap.hasMetadata) {
            // The dictionary replaces the stored one whole, so keys dropped from it leave the file
            // too.
            exec("DELETE FROM \"Z_METADATA\"");
            for (const auto& [k, v] : snap.metadata) {
                sqlite3_stmt* st = statement("INSERT INTO \"Z_METADATA\" (key, value) VALUES (?, ?)");
                sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
                bindValue(st, 2, v, AttributeType::String);
                step(st);
            }
        }
        // The larger number is stored, so the file's value does not go back and identifiers are
        // not handed out twice: a snapshot with 20 against 25 known for the file stores 25 if
        // metadata is written, and otherwise nothing.
        if (snap.nextID > fileNextID_ || snap.hasMetadata) {
            exec("DELETE FROM \"Z_PRIMARYKEY\"");
            sqlite3_stmt* st = statement("INSERT INTO \"Z_PRIMARYKEY\" (next) VALUES (?)");
            sqlite3_bind_int64(st, 1, std::max(snap.nextID, fileNextID_));
            step(st);
        }
        exec("COMMIT");
    } catch (const std::exception& e) {
        // Undoes everything since BEGIN. Its own result is ignored, so the first error is the one
        // reported.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        for (auto& [sql, st] : statements_) sqlite3_reset(st);
        if (error) *error = std::string("Saving the data file failed: ") + e.what();
        return false;
    }
    for (auto& [sql, st] : statements_) sqlite3_reset(st);
    // Raised after the commit, so after a failed write a later save with the same number still
    // stores it.
    fileNextID_ = std::max(snap.nextID, fileNextID_);
    releaseCache();
    return true;
}

// The whole graph lives in the main context, so pages read for a load or a
// write are not read again soon: keeping them would only hold a couple of
// megabytes for as long as the application runs.
void PersistentStore::releaseCache() { sqlite3_db_release_memory(db_); }

}  // namespace pelorin
