/*
 * Drives UserDefaults mostly against real files and reads the outcome back through a second
 * instance on the same path. An instance loads its persistent domain when it is constructed, so a
 * fresh one shows what had reached the disk at that moment and nothing held only in memory. Tests
 * of kinds, observers and plist registration use volatile instances instead, as no preferences
 * file matters there. The test of the shared instance comes last and redirects the environment
 * before the first call to standard().
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/Plist.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Googletest builds a new fixture object for each test, so the paths and the temporary folder are
// not carried from one test to the next.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp_.path();
        // The "prefs" folder is not created here, so a first write also has to make the parent
        // folder.
        file = dir / "prefs" / "com.mirrowdale.Pelorin3.plist";
    }
    pelorin::testing::TempFolder temp_;
    fs::path dir;
    fs::path file;
};

// The inner scope destroys the first instance before the second opens, so the values can come only
// from the file.
TEST_F(UserDefaultsTest, AValueWrittenIsReadAfterARestart) {
    {
        UserDefaults first(file);
        first.set("buildFolderActive", true);
        first.set("babel7PresetType", 2);
        first.set("lastVersion", "3.0");
    }
    EXPECT_TRUE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits and leaves the permissions: 0600 lets the owner
    // read and write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    UserDefaults second(file);
    EXPECT_TRUE(second.boolForKey("buildFolderActive"));
    EXPECT_EQ(second.integerForKey("babel7PresetType"), 2);
    EXPECT_EQ(second.stringForKey("lastVersion"), "3.0");

    second.remove("lastVersion");
    // Opened while `second` is still alive, so the removal must have been written at once and not
    // when the instance is destroyed.
    UserDefaults third(file);
    EXPECT_FALSE(third.hasKey("lastVersion"));
    EXPECT_TRUE(third.hasKey("buildFolderActive"));
}

// Batches nest: the end of the inner one must leave the file alone, because the outer one still
// exists.
TEST_F(UserDefaultsTest, ABatchWritesTheFileOnceWhenItEnds) {
    UserDefaults defaults(file);
    defaults.set("kept", 1);
    // Builds a new instance on every call, so it reports the file's present content and not what
    // `defaults` holds in memory.
    auto onDisk = [&](const char* key) { return UserDefaults(file).hasKey(key); };
    {
        UserDefaults::WriteBatch batch(defaults);
        defaults.set("first", 1);
        {
            UserDefaults::WriteBatch inner(defaults);
            defaults.set("second", 2);
            defaults.remove("kept");
        }
        // Changed here, not yet on disk.
        EXPECT_EQ(defaults.integerForKey("second"), 2);
        EXPECT_FALSE(defaults.hasKey("kept"));
        EXPECT_FALSE(onDisk("first"));
        // "kept" was written before the batch began; its removal has so far changed only the
        // memory of `defaults`.
        EXPECT_TRUE(onDisk("kept"));
    }
    EXPECT_TRUE(onDisk("first"));
    EXPECT_TRUE(onDisk("second"));
    EXPECT_FALSE(onDisk("kept"));
    // Without a batch every change is written at once again.
    defaults.set("third", 3);
    EXPECT_TRUE(onDisk("third"));
}

// Counts writes indirectly, by watching whether the file's inode changes.
TEST_F(UserDefaultsTest, ASynchronizeInsideABatchIsItsOnlyWriteUnlessMoreChanges) {
    UserDefaults defaults(file);
    auto inode = [&] {
        struct stat st {};
        // A missing file gives 0, so the lambda can be called before anything has been written.
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    ino_t written = 0;
    {
        UserDefaults::WriteBatch batch(defaults);
        defaults.set("first", 1);
        ASSERT_TRUE(defaults.synchronize());
        // Taken after the explicit write and compared once the batch has ended; a second write at
        // the end would have put another file in its place.
        written = inode();
        EXPECT_TRUE(UserDefaults(file).hasKey("first"));
    }
    // Each write replaces the file: the same file is still there.
    EXPECT_EQ(inode(), written);
    {
        UserDefaults::WriteBatch batch(defaults);
        defaults.set("second", 2);
        ASSERT_TRUE(defaults.synchronize());
        // A change after synchronize() makes the batch unwritten again, so its end has to write
        // "third".
        defaults.set("third", 3);
    }
    EXPECT_TRUE(UserDefaults(file).hasKey("third"));
}

TEST_F(UserDefaultsTest, EveryPropertyListKindRoundTrips) {
    const Bytes data{0x00, 0xff, 0x10, 0x80};
    const Date date{789012345.678};
    // The nested values are compared with operator==, which also compares kinds: false must come
    // back as a bool and 1 as an integer. The date 1.5 is exact in binary, so it needs no
    // tolerance.
    const Value nested = Value::Dictionary{
        {"list", Value::Array{1, 2.5, "three", false, Value(Bytes{1, 2}), Value(Date{1.5})}},
        {"empty", Value::Dictionary{}},
    };
    {
        UserDefaults writer(file);
        writer.set("data", data);
        writer.set("date", date);
        writer.set("real", 0.1);
        // The cast comes before the shift because shifting a plain int by 53 is undefined. The
        // result, 9007199254740992, does not fit in 32 bits, so a narrowed integer would show.
        writer.set("big", static_cast<long long>(1) << 53);
        writer.set("negative", -7);
        writer.set("unicode", "caf\u00e9 \u2603");
        writer.set("nested", nested);
    }
    UserDefaults reader(file);
    EXPECT_EQ(reader.dataForKey("data"), data);
    // Property-list dates keep microseconds.
    ASSERT_TRUE(reader.dateForKey("date"));
    // Doubles near 789012345 lie about 1.2e-7 apart, so a tolerance of 1e-6 covers both that
    // spacing and the rounding to microseconds.
    EXPECT_NEAR(reader.dateForKey("date")->secondsSinceReferenceDate, date.secondsSinceReferenceDate, 1e-6);
    // Compared exactly: the stored form must carry enough digits to give back the very same
    // double.
    EXPECT_EQ(reader.doubleForKey("real"), 0.1);
    EXPECT_EQ(reader.integerForKey("big"), static_cast<long long>(1) << 53);
    EXPECT_EQ(reader.integerForKey("negative"), -7);
    EXPECT_EQ(reader.stringForKey("unicode"), "caf\u00e9 \u2603");
    EXPECT_EQ(reader.objectForKey("nested"), nested);
}

// Follows "flag" through both domains: registered true, hidden by a stored false, then true again
// once the stored value is removed.
TEST_F(UserDefaultsTest, ARegisteredValueReadsLikeAStoredOneUntilOverridden) {
    UserDefaults defaults(file);
    defaults.registerDefaults({{"refreshDelay", 0.25}, {"engines", Value::Array{"sass"}}, {"flag", true}});
    EXPECT_EQ(defaults.doubleForKey("refreshDelay"), 0.25);
    EXPECT_EQ(defaults.arrayForKey("engines"), (Value::Array{"sass"}));
    EXPECT_TRUE(defaults.boolForKey("flag"));

    defaults.set("flag", false);
    EXPECT_FALSE(defaults.boolForKey("flag"));
    defaults.remove("flag");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    // The merged view counts a key once, and "flag" is back to its registered value, which leaves
    // refreshDelay, engines and flag.
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 3u);

    // Registered values are never written to the file.
    defaults.set("stored", 1);
    UserDefaults restarted(file);
    EXPECT_FALSE(restarted.hasKey("refreshDelay"));
    // Only "stored" is in the file; the three registered keys stay in the memory of the first
    // instance.
    EXPECT_EQ(restarted.persistentDomain().size(), 1u);
}

TEST_F(UserDefaultsTest, RegistersTheDictionaryOfAPropertyListFile) {
    const auto appDefaults = dir / "AppDefaults.plist";
    ASSERT_TRUE(writePlistFile(appDefaults, Value::Dictionary{{"notifyMask", 0x7FEE}}, PlistFormat::Xml));
    UserDefaults defaults;
    EXPECT_TRUE(defaults.registerDefaultsFromFile(appDefaults));
    EXPECT_EQ(defaults.integerForKey("notifyMask"), 0x7FEE);

    const auto array = dir / "array.plist";
    // A valid property list whose top level is an array, so the refusal comes from its kind and
    // not from a parsing error.
    ASSERT_TRUE(writePlistFile(array, Value::Array{1}, PlistFormat::Xml));
    std::string error;
    EXPECT_FALSE(defaults.registerDefaultsFromFile(array, &error));
    EXPECT_FALSE(error.empty());
    // Leaves out the error pointer, which is optional, so a failure must also be reported without
    // one.
    EXPECT_FALSE(defaults.registerDefaultsFromFile(dir / "missing.plist"));
}

// One key of each kind is registered, then read through each typed getter. The real 2.75 is
// expected as integer 2, cut toward zero and not rounded to 3.
TEST_F(UserDefaultsTest, AValueOfTheWrongKindReadsAsAbsent) {
    UserDefaults d;  // volatile
    d.registerDefaults({{"string", "text"},
                        {"integer", 3},
                        {"real", 2.75},
                        {"bool", true},
                        {"data", Bytes{1}},
                        {"date", Date{5}},
                        {"array", Value::Array{1}},
                        {"dict", Value::Dictionary{{"k", 1}}}});
    // The kinds that are neither number nor bool, plus a key that was never registered: both must
    // give the same false or zero.
    for (const char* key : {"string", "data", "date", "array", "dict", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(d.boolForKey(key));
        EXPECT_EQ(d.integerForKey(key), 0);
        EXPECT_EQ(d.doubleForKey(key), 0.0);
    }
    // Numbers are read as either number kind and as bools.
    EXPECT_EQ(d.integerForKey("real"), 2);
    EXPECT_EQ(d.doubleForKey("integer"), 3.0);
    EXPECT_TRUE(d.boolForKey("integer"));
    EXPECT_EQ(d.integerForKey("bool"), 0);  // a bool is not a number

    struct Case {
        // The flags say which optional getter should find a value; the rows below list them in
        // this same order.
        const char* key;
        bool string, array, dictionary, data, date;
    };
    const std::vector<Case> cases = {
        {"string", true, false, false, false, false}, {"integer", false, false, false, false, false},
        {"data", false, false, false, true, false},   {"date", false, false, false, false, true},
        {"array", false, true, false, false, false},   {"dict", false, false, true, false, false},
        {"missing", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.stringForKey(c.key).has_value(), c.string);
        EXPECT_EQ(d.arrayForKey(c.key).has_value(), c.array);
        EXPECT_EQ(d.dictionaryForKey(c.key).has_value(), c.dictionary);
        EXPECT_EQ(d.dataForKey(c.key).has_value(), c.data);
        EXPECT_EQ(d.dateForKey(c.key).has_value(), c.date);
    }
    EXPECT_TRUE(d.objectForKey("missing").isNull());
}

// `sub` and `all` are declared after the vectors their observers capture, so they are destroyed
// first and no call can reach a dead vector.
TEST_F(UserDefaultsTest, ObserversHearSetsAndRemovesOfTheirKeyOnly) {
    UserDefaults d;
    d.registerDefaults({{"watched", 1}});
    std::vector<Value> seen;
    std::vector<std::string> anyKey;
    // The handle has to be kept in a variable, since the observer is called only while it lives.
    auto sub = d.observe("watched", [&](const std::string&, const Value& v) { seen.push_back(v); });
    auto all = d.observe("", [&](const std::string& key, const Value&) { anyKey.push_back(key); });
    d.set("watched", 5);
    d.set("other", 6);
    d.remove("watched");  // the registered value shows through again
    // Setting gives 5 and removing gives the registered 1, while "other" leaves no trace here. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(seen, (std::vector<Value>{5, 1}));
    EXPECT_EQ(anyKey, (std::vector<std::string>{"watched", "other", "watched"}));

    sub.cancel();
    d.set("watched", 9);
    // Still two entries: the 9 was set after cancel().
    EXPECT_EQ(seen.size(), 2u);
}

// A null inside a container is refused and leaves the earlier 1 in place, whereas a bare null
// succeeds and acts as a removal.
TEST_F(UserDefaultsTest, AValueHoldingNullIsRefusedAndNullRemoves) {
    UserDefaults d(file);
    d.set("key", 1);
    EXPECT_FALSE(d.set("key", Value::Array{1, Value()}));
    EXPECT_EQ(d.integerForKey("key"), 1);
    EXPECT_TRUE(d.set("key", Value()));
    EXPECT_FALSE(d.hasKey("key"));
}

TEST_F(UserDefaultsTest, ADamagedFileIsSetAsideNotOverwritten) {
    // An ofstream does not create folders, so the parent must exist before the damaged file can be
    // written.
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // UserDefaults reads it.
    std::ofstream(file) << "this is not a property list";
    UserDefaults d(file);
    EXPECT_TRUE(d.persistentDomain().empty());
    d.set("fresh", 1);

    int asideCount = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const auto name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The rest of the name is a time the test cannot know, hence the scan of the
        // folder.
        if (name.rfind("com.mirrowdale.Pelorin3.plist.unreadable-", 0) == 0) {
            ++asideCount;
            std::ifstream in(entry.path());
            // Stream-buffer iterators keep whitespace, and the inner parentheses stop the line
            // from being parsed as a function declaration.
            std::string content((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(content, "this is not a property list");
        }
    }
    EXPECT_EQ(asideCount, 1);
    EXPECT_EQ(UserDefaults(file).integerForKey("fresh"), 1);
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndReadersKeepEveryValue) {
    UserDefaults d(file);
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while threads run; `d` is shared by
        // reference on purpose.
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 25; ++i) {
                // Keys such as "k2_7" are distinct across threads, so 4 threads of 25 sets must
                // leave 100 entries and a lost update would lower the count.
                d.set("k" + std::to_string(t) + "_" + std::to_string(i), i);
                (void)d.integerForKey("k0_0");
            }
        });
    }
    // Every writer has to finish before the file is read again.
    for (auto& th : threads) th.join();
    UserDefaults reread(file);
    EXPECT_EQ(reread.persistentDomain().size(), 100u);
}

TEST_F(UserDefaultsTest, StandardUsesTheConfigFolderAndBundledDefaults) {
    static bool firstRun = true;
    // exchange() returns true on the first run only. On a repeat in the same process the shared
    // instance would still point into the first run's folder, so the test is skipped.
    if (!std::exchange(firstRun, false)) GTEST_SKIP() << "the shared instance is made once per process";
    const auto config = dir / "config";
    const auto resources = dir / "resources";
    fs::create_directories(resources);
    ASSERT_TRUE(writePlistFile(resources / "AppDefaults.plist", Value::Dictionary{{"shipped", "yes"}},
                               PlistFormat::Xml));
    // The shared instance reads its places once, on first use.
    struct EnvOverride {
        std::string name;
        // Stays empty when the variable was not set, which the destructor tells apart from one set
        // to an empty text.
        std::optional<std::string> old;
        EnvOverride(const char* n, const fs::path& value) : name(n) {
            // Copied into a string before setenv, which may invalidate the pointer getenv
            // returned.
            if (const char* v = std::getenv(n)) old = v;
            ::setenv(n, value.c_str(), 1);
        }
        ~EnvOverride() {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    };
    // Both overrides must be in place before the first standard() call, and they last until the
    // test ends, even if an assertion returns early.
    EnvOverride configEnv("XDG_CONFIG_HOME", config);
    EnvOverride resourcesEnv("PELORIN_RESOURCES", resources);
    auto& standard = UserDefaults::standard();
    EXPECT_EQ(standard.file(), config / "com.mirrowdale.Pelorin3" / "com.mirrowdale.Pelorin3.plist");
    EXPECT_EQ(standard.stringForKey("shipped"), "yes");
    standard.set("written", 1);
    EXPECT_EQ(UserDefaults(standard.file()).integerForKey("written"), 1);
    // The same address shows that later calls return the one instance.
    EXPECT_EQ(&standard, &UserDefaults::standard());
}

}  // namespace
}  // namespace pelorin
