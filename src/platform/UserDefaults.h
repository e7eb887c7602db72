#pragma once
// The user's preferences. Reads look in the persistent domain (what the user
// or the application set, kept in a property-list file) and then in the
// registration domain (the shipped defaults, normally the bundled
// "AppDefaults.plist"). Every property-list kind round-trips, data and dates
// included.
//
// Typed reads treat a value of another kind as absent: boolForKey gives
// false, integerForKey and doubleForKey 0, the others nullopt. Numbers read
// as bools (non-zero is true) and as either number kind.
//
// Reads are thread-safe; so are writes. Observers are called on the writing
// thread, after the change, outside the instance's lock.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Subscription.h"
#include "platform/Value.h"

namespace pelorin {

class UserDefaults {
public:
    // key, and the value the key reads as after the change (the registered
    // value after a removal, or null).
    using Observer = std::function<void(const std::string& key, const Value& newValue)>;

    // A volatile instance: nothing is read from or written to disk.
    UserDefaults();
    // An instance whose persistent domain lives in `file` (read now when it
    // exists; rewritten atomically after every change). A file that cannot
    // be parsed is set aside under "<name>.unreadable-<time>" and the domain
    // starts empty.
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's instance: persistent domain in
    // standardPreferencesFile(), registration domain from
    // "AppDefaults.plist" in the resources folder (empty when absent).
    static UserDefaults& standard();

    // $XDG_CONFIG_HOME/com.mirrowdale.Pelorin3/com.mirrowdale.Pelorin3.plist
    static std::filesystem::path standardPreferencesFile();

    // Adds `defaults` to the registration domain (never written to disk);
    // keys already registered are replaced.
    void registerDefaults(const Value::Dictionary& defaults);
    // Registers the dictionary of a property-list file. Returns false (and
    // describes why in error) when the file is missing or is not a
    // dictionary property list.
    bool registerDefaultsFromFile(const std::filesystem::path& plist, std::string* error = nullptr);

    // Null when the key has no value in either domain.
    Value objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Bytes> dataForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    // Whether the key has a value in either domain.
    bool hasKey(const std::string& key) const;

    // Stores a value in the persistent domain; a null value removes the key.
    // Values holding a null somewhere inside cannot be stored in a property
    // list: such a set is refused (returns false, nothing changes).
    bool set(const std::string& key, const Value& value);
    // Removes the key from the persistent domain (the registered value, if
    // any, shows through again).
    void remove(const std::string& key);

    // Calls `observer` after every set or remove of `key` (empty: of any
    // key), for as long as the returned handle lives.
    [[nodiscard]] Subscription observe(const std::string& key, Observer observer);

    // The persistent domain alone, the registration domain alone, and both
    // merged as reads see them.
    Value::Dictionary persistentDomain() const;
    Value::Dictionary registeredDefaults() const;
    Value::Dictionary dictionaryRepresentation() const;

    // Where the persistent domain is kept; empty for a volatile instance.
    const std::filesystem::path& file() const;

    // Writes the persistent domain now (inside a batch too, which then
    // writes at its end only what changed after). Returns false (error
    // filled) when the file cannot be written; volatile instances always
    // succeed.
    bool synchronize(std::string* error = nullptr);

    // While a batch exists, set() and remove() change the domains at once
    // but leave the file alone; it is written once, when the last batch
    // ends, if anything changed meanwhile. For runs of changes that belong
    // together (a migration), each of which would otherwise rewrite and
    // flush the whole file.
    class WriteBatch {
    public:
        explicit WriteBatch(UserDefaults& defaults);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        UserDefaults& defaults_;
    };

private:
    struct State;
    std::shared_ptr<State> s_;
};

}  // namespace pelorin
