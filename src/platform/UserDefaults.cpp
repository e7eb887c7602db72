/*
 * Keeps preferences in two layers, the user's saved values over registered defaults that are never
 * written out, and saves the upper layer as a binary property list. A change is stored under the
 * lock, then saved, then told to observers, with the lock released before the last two steps. An
 * open WriteBatch holds back the saving but not the telling. The state is shared, so that a
 * subscription can outlive its UserDefaults harmlessly.
 */
#include "platform/UserDefaults.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Plist.h"

namespace pelorin {

namespace {

// Held by shared pointer, so a notification under way can keep an entry that has just been removed
// from the list; `live` then tells it not to call.
struct KeyObserver {
    std::uint64_t token;
    std::string key;  // empty: every key
    UserDefaults::Observer callback;
    bool live = true;  // guarded by the observers' mutex
};

// Looks through nested arrays and dictionaries, because a property list has no null: a null deep
// inside would make the whole domain impossible to write.
bool containsNull(const Value& v) {
    if (v.isNull()) return true;
    if (auto a = v.arrayPtr())
        for (const auto& e : *a)
            if (containsNull(e)) return true;
    if (auto d = v.dictionaryPtr())
        for (const auto& [k, e] : *d)
            if (containsNull(e)) return true;
    return false;
}

// In UTC and to the second, without colons, for the name of a damaged file that is set aside.
std::string timestampForFileName() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

}  // namespace

struct UserDefaults::State {
    std::filesystem::path file;
    // Set when an existing file could not be read: we then never write, so
    // that the user's file is not replaced by what little we know.
    bool writesDisabled = false;

    mutable std::shared_mutex mutex;  // guards the two domains
    Value::Dictionary persistent;
    Value::Dictionary registered;

    std::mutex writeMutex;  // one file write at a time, newest state last
    // Open WriteBatch objects, and whether a change waits for the last one.
    std::atomic<int> batches{0};
    std::atomic<bool> batchedChange{false};

    // After a change of the persistent domain.
    void changed() {
        if (batches.load() > 0) {
            // The flag is raised before the count is read again. If the last batch ended in
            // between without seeing it, the count is 0 and the exchange gives true, so this call
            // writes. If that batch did take the flag, the exchange gives false and the batch does
            // the writing.
            batchedChange = true;
            // A batch that ended meanwhile may have missed the flag.
            if (batches.load() > 0 || !batchedChange.exchange(false)) return;
        }
        write(nullptr);
    }

    std::mutex observersMutex;
    std::vector<std::shared_ptr<KeyObserver>> observers;
    std::uint64_t nextToken = 1;

    // The saved value wins over the registered one. The result is returned by value, so the caller
    // keeps no reference into a map that may change once the lock is gone.
    std::optional<Value> lookup(const std::string& key) const {
        std::shared_lock lock(mutex);
        if (auto it = persistent.find(key); it != persistent.end()) return it->second;
        if (auto it = registered.find(key); it != registered.end()) return it->second;
        return std::nullopt;
    }

    Value effective(const std::string& key) const {
        auto v = lookup(key);
        return v ? std::move(*v) : Value();
    }

    // Runs only in the constructor, before another thread can reach the object, so it takes no
    // lock.
    void load() {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) return;
        std::string error;
        auto bytes = AtomicFile::read(file, &error);
        if (!bytes) {
            writesDisabled = true;
            std::fprintf(stderr, "pelorin: cannot read preferences \"%s\" (%s); changes will not be saved\n",
                         file.c_str(), error.c_str());
            return;
        }
        // An empty file counts as no preferences yet and stays in place for the next save to
        // replace.
        if (bytes->empty()) return;
        auto value = parsePlist(*bytes, &error);
        if (value && value->isDictionary()) {
            persistent = std::move(*value->dictionaryPtr());
            return;
        }
        if (value) error = "not a dictionary";
        auto aside = file;
        aside += ".unreadable-" + timestampForFileName();
        // Moving the damaged file frees its name, so the next save cannot overwrite what might
        // still be recovered. If the move fails, saving is turned off for the same reason.
        std::filesystem::rename(file, aside, ec);
        if (ec) {
            writesDisabled = true;
            std::fprintf(stderr,
                         "pelorin: preferences \"%s\" are damaged (%s) and could not be set aside (%s); "
                         "changes will not be saved\n",
                         file.c_str(), error.c_str(), ec.message().c_str());
        } else {
            std::fprintf(stderr, "pelorin: preferences \"%s\" were damaged (%s); set aside as \"%s\"\n",
                         file.c_str(), error.c_str(), aside.c_str());
        }
    }

    bool write(std::string* error) {
        // No path means preferences held in memory only, and saving them counts as success.
        if (file.empty()) return true;
        if (writesDisabled) {
            if (error) *error = "the preferences file could not be read, so it is not overwritten";
            return false;
        }
        // Taken before the copy is made, so of two writers the later one also copies the later
        // state, and an older copy cannot land on top of a newer one.
        std::lock_guard writeLock(writeMutex);
        // Everything changed so far goes with this write: an open batch
        // need not write again at its end unless more changes come.
        batchedChange = false;
        Value snapshot;
        {
            std::shared_lock lock(mutex);
            // Only the copying happens under the lock; encoding and disk work follow without it,
            // so readers and setters do not wait for the disk.
            snapshot = Value(persistent);
        }
        std::string err;
        auto bytes = writePlist(snapshot, PlistFormat::Binary, &err);
        bool ok = false;
        if (bytes) {
            AtomicFile::Options options;
            options.newFileMode = 0600;
            options.createParentDirectories = true;
            ok = AtomicFile::write(file, *bytes, options, &err);
        }
        // A failed save loses nothing in memory, and since each write holds the whole domain, the
        // next one that succeeds includes this change.
        if (!ok) {
            std::fprintf(stderr, "pelorin: cannot save preferences \"%s\": %s\n", file.c_str(), err.c_str());
            if (error) *error = err;
        }
        return ok;
    }

    // Picks the observers under the lock but calls them without it, so a callback may set values,
    // observe or unsubscribe without deadlock.
    void notify(const std::string& key) {
        std::vector<std::shared_ptr<KeyObserver>> matching;
        {
            std::lock_guard lock(observersMutex);
            for (const auto& o : observers)
                if (o->key.empty() || o->key == key) matching.push_back(o);
        }
        if (matching.empty()) return;
        // Read once, so all observers get the same value. It is the value now, which another
        // thread may have changed again, and null when neither layer has the key.
        const Value now = effective(key);
        for (const auto& o : matching) {
            bool live;
            {
                // Checked before each call, as an earlier callback in this loop may have ended a
                // later one's subscription.
                std::lock_guard lock(observersMutex);
                live = o->live;
            }
            if (live) o->callback(key, now);
        }
    }
};

UserDefaults::UserDefaults() : s_(std::make_shared<State>()) {}

UserDefaults::UserDefaults(std::filesystem::path file) : s_(std::make_shared<State>()) {
    s_->file = std::move(file);
    s_->load();
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::standardPreferencesFile() {
    return configDirectory() / (std::string(kApplicationIdentifier) + ".plist");
}

UserDefaults& UserDefaults::standard() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static UserDefaults* instance = [] {
        UserDefaults* d = nullptr;
        try {
            d = new UserDefaults(standardPreferencesFile());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pelorin: no preferences folder (%s); preferences are kept in memory\n",
                         e.what());
            d = new UserDefaults();
        }
        std::error_code ec;
        const auto appDefaults = resourcesDirectory() / "AppDefaults.plist";
        if (std::filesystem::exists(appDefaults, ec)) {
            std::string error;
            if (!d->registerDefaultsFromFile(appDefaults, &error))
                std::fprintf(stderr, "pelorin: cannot register \"%s\": %s\n", appDefaults.c_str(),
                             error.c_str());
        }
        return d;
    }();
    return *instance;
}

// Merges into what is registered, a later value replacing an earlier one for the same key. It
// neither saves nor notifies.
void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::unique_lock lock(s_->mutex);
    for (const auto& [key, value] : defaults) s_->registered[key] = value;
}

bool UserDefaults::registerDefaultsFromFile(const std::filesystem::path& plist, std::string* error) {
    auto value = readPlistFile(plist, error);
    if (!value) return false;
    if (!value->isDictionary()) {
        if (error) *error = "the property list is not a dictionary";
        return false;
    }
    registerDefaults(*value->dictionaryPtr());
    return true;
}

Value UserDefaults::objectForKey(const std::string& key) const { return s_->effective(key); }

// A missing key and a value that does not convert both give false; hasKey tells them apart. The
// integer and double getters do the same with 0.
bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    return v ? v->toBool().value_or(false) : false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    return v ? v->toInteger().value_or(0) : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    return v ? v->toReal().value_or(0.0) : 0.0;
}

// Unlike the number getters, this and the getters below convert nothing: a value of another type
// reads as absent.
std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    if (!v || !v->isString()) return std::nullopt;
    return *v->stringPtr();
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    if (!v || !v->isArray()) return std::nullopt;
    return std::move(*v->arrayPtr());
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return std::move(*v->dictionaryPtr());
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    if (!v || !v->isData()) return std::nullopt;
    return *v->dataPtr();
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
    auto v = s_->lookup(key);
    if (!v || !v->isDate()) return std::nullopt;
    return *v->datePtr();
}

bool UserDefaults::hasKey(const std::string& key) const { return s_->lookup(key).has_value(); }

// Null removes the key. A null further inside is refused before anything changes, and that is the
// only false: a failed save still returns true and is reported on stderr.
bool UserDefaults::set(const std::string& key, const Value& value) {
    if (value.isNull()) {
        remove(key);
        return true;
    }
    if (containsNull(value)) return false;
    {
        std::unique_lock lock(s_->mutex);
        s_->persistent[key] = value;
    }
    // Must come after the lock is released, since saving takes the same mutex again to copy the
    // domain.
    s_->changed();
    s_->notify(key);
    return true;
}

// A registered default shows through again afterwards, and observers are given that default. They
// are told even when the key was not set.
void UserDefaults::remove(const std::string& key) {
    {
        std::unique_lock lock(s_->mutex);
        s_->persistent.erase(key);
    }
    s_->changed();
    s_->notify(key);
}

Subscription UserDefaults::observe(const std::string& key, Observer observer) {
    auto entry = std::make_shared<KeyObserver>();
    entry->key = key;
    entry->callback = std::move(observer);
    {
        std::lock_guard lock(s_->observersMutex);
        entry->token = s_->nextToken++;
        s_->observers.push_back(entry);
    }
    // Weak, so that a subscription does not keep the state alive, and ending it after the
    // UserDefaults is gone does nothing.
    std::weak_ptr<State> weak = s_;
    return Subscription([weak, token = entry->token] {
        auto state = weak.lock();
        if (!state) return;
        // Declared before the lock and so destroyed after it: freeing the callback may run
        // destructors that end other subscriptions, which need this mutex.
        std::shared_ptr<KeyObserver> removed;  // released outside the lock
        std::lock_guard lock(state->observersMutex);
        for (auto it = state->observers.begin(); it != state->observers.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->live = false;
                removed = std::move(*it);
                state->observers.erase(it);
                break;
            }
        }
    });
}

Value::Dictionary UserDefaults::persistentDomain() const {
    std::shared_lock lock(s_->mutex);
    return s_->persistent;
}

Value::Dictionary UserDefaults::registeredDefaults() const {
    std::shared_lock lock(s_->mutex);
    return s_->registered;
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::shared_lock lock(s_->mutex);
    Value::Dictionary merged = s_->registered;
    for (const auto& [key, value] : s_->persistent) merged[key] = value;
    return merged;
}

const std::filesystem::path& UserDefaults::file() const { return s_->file; }

// Writes at once, even while a batch is open.
bool UserDefaults::synchronize(std::string* error) { return s_->write(error); }

UserDefaults::WriteBatch::WriteBatch(UserDefaults& defaults) : defaults_(defaults) { ++defaults_.s_->batches; }

// Batches may nest or overlap, and only the last to end writes, if a change is waiting. The
// exchange lets either this or a concurrent change claim the flag, not both. The UserDefaults must
// outlive the batch, which holds it by reference.
UserDefaults::WriteBatch::~WriteBatch() {
    State& s = *defaults_.s_;
    if (--s.batches == 0 && s.batchedChange.exchange(false)) s.write(nullptr);
}

}  // namespace pelorin
