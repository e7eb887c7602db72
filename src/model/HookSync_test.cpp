/*
 * Checks which hooks a project holds, and in what state, after syncing from a configuration or
 * installing defaults, and what unarchive makes of older archives. Most tests take a project from
 * the fixture, make one or more HookSync calls and inspect project->hooks(). The approval cases
 * vary one condition at a time around a shared identifier. Archives in the older keyed form are
 * built here by adding a hook's objects to a real predicate archive, so the reader has to separate
 * the two again.
 */
#include "model/HookSync.h"

#include <algorithm>

#include "model/ApprovalKeys.h"
#include "model/ProjectConfigFile.h"
#include "model/SyncerTestFixture.h"
#include "platform/KeyedArchive.h"
#include "platform/Plist.h"

namespace pelorin::testing {
namespace {

// Ties three things together: the file entry, the hook already in the project and the approval
// key. If they differed, the sync would insert a hook instead of updating one, or find no
// approval.
constexpr const char* kId = "B0000000-0000-0000-0000-00000000000B";
// Must not be empty, since an empty script skips the approval check.
constexpr const char* kScript = "npx eslint \"$1\"";

// The lambda takes unsigned char because toupper is undefined for negative values other than EOF.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Holds every member readEntry insists on and no condition. Tests add or erase single keys, so a
// refused entry can be put down to that change.
Dict hookEntry(const std::string& script, bool enabled) {
    return Dict{{"name", "Lint"},      {"scriptSourceString", script}, {"runOrder", 0},
                {"scriptType", 1},     {"enabled", enabled},           {"uuidString", kId}};
}

Dict configWithHooks(Value::Array hooks) { return Dict{{"hooks", Value(std::move(hooks))}}; }

// Returns the first match, so it cannot tell twins apart; the test with duplicate identifiers
// counts them itself.
LPHook* hookWithId(LPProject* project, const std::string& id) {
    for (LPHook* hook : project->hooks()) {
        if (hook->uuidString() == std::optional<std::string>(id)) return hook;
    }
    return nullptr;
}

class HookSyncTest : public SyncerTest {};

// What the project holds before the sync. With otherScript the hook has the same identifier but
// the text "echo old", which makes the script count as changed.
enum class Before { none, sameScript, otherScript };
// What the approvals map holds. Apart from none, each value differs from matching in one respect:
// the letter case of the hash, the hash itself, the project in the key, or a key without any
// project.
enum class Approval { none, matching, upperCase, ofOtherScript, inOtherProject, byScriptAlone };

// Enabled and reported are expected separately, because a hook that is off in the file ends up off
// but is not reported.
struct ApprovalCase {
    const char* label;
    Before before;
    std::string script;
    bool fileEnabled;
    Approval approval;
    bool autoDisable;
    bool expectEnabled;
    bool expectReported;
};

TEST_F(HookSyncTest, ApprovalDecidesWhetherAFileHookMayRun) {
    // After the script the columns are: enabled in the file, approval, auto-disable, expected
    // enabled, expected reported. The empty script runs with auto-disable on and no approval, the
    // setting under which a script with text would be switched off.
    const ApprovalCase cases[] = {
        {"new, approved", Before::none, kScript, true, Approval::matching, false, true, false},
        {"new, unapproved", Before::none, kScript, true, Approval::none, false, false, true},
        {"new, unapproved, off in the file", Before::none, kScript, false, Approval::none, false, false, false},
        {"new, approved hash of another script", Before::none, kScript, true, Approval::ofOtherScript, false, false,
         true},
        {"new, upper-case hash", Before::none, kScript, true, Approval::upperCase, false, false, true},
        // Another clone carries the same hook: approved there, not here.
        {"new, approved in another project", Before::none, kScript, true, Approval::inOtherProject, false, false,
         true},
        {"new, approved by the script's identifier alone", Before::none, kScript, true, Approval::byScriptAlone, false,
         false, true},
        {"new, empty script", Before::none, "", true, Approval::none, true, true, false},
        {"known, unchanged, no auto-disable", Before::sameScript, kScript, true, Approval::none, false, true, false},
        {"known, unchanged, auto-disable", Before::sameScript, kScript, true, Approval::none, true, false, true},
        {"known, unchanged, auto-disable, approved", Before::sameScript, kScript, true, Approval::matching, true, true,
         false},
        {"known, script changed", Before::otherScript, kScript, true, Approval::none, false, false, true},
        {"known, script changed and approved", Before::otherScript, kScript, true, Approval::matching, false, true,
         false},
    };
    for (const ApprovalCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new project for each case, so the count of one hook below is not disturbed by earlier
        // cases.
        LPProject* project = makeProject(false);
        // The approval is looked up under this identifier, so it has to equal the one given to
        // scriptKey below.
        project->setUuid(std::string("site-uuid"));
        if (c.before != Before::none) {
            LPHook* existing = context().insert<LPHook>();
            existing->setUuidString(std::string(kId));
            existing->setScriptSourceString(std::string(c.before == Before::sameScript ? c.script : "echo old"));
            // On beforehand, so a case that expects the hook to be off shows that the sync
            // switched it off.
            existing->setEnabled(true);
            existing->setParentProject(project);
        }
        HookApprovals::Map approvals;
        const std::string hash = HookScript::approvalHash(c.script);
        const std::string key = ApprovalKeys::scriptKey("site-uuid", kId);
        if (c.approval == Approval::matching) approvals[key] = hash;
        // This differs from the matching case only while the hash text contains a lower-case
        // letter.
        if (c.approval == Approval::upperCase) approvals[key] = upper(hash);
        if (c.approval == Approval::ofOtherScript) approvals[key] = HookScript::approvalHash("echo old");
        if (c.approval == Approval::inOtherProject) approvals[ApprovalKeys::scriptKey("clone-uuid", kId)] = hash;
        // Keyed by the hook's identifier with no project in the key, which must not count as an
        // approval.
        if (c.approval == Approval::byScriptAlone) approvals[kId] = hash;

        std::vector<std::string> reported = HookSync::syncHooks(
            *project, configWithHooks({Value(hookEntry(c.script, c.fileEnabled))}), approvals, c.autoDisable);

        // One hook also proves that an existing hook was updated and not doubled. It is an ASSERT
        // because the next line indexes the list.
        ASSERT_EQ(project->hooks().size(), 1u);
        LPHook* hook = project->hooks()[0];
        EXPECT_EQ(hook->enabled(), std::optional<bool>(c.expectEnabled));
        EXPECT_EQ(hook->scriptSourceString(), std::optional<std::string>(c.script));
        EXPECT_EQ(reported, c.expectReported ? std::vector<std::string>{"Lint"} : std::vector<std::string>{});
    }
}

TEST_F(HookSyncTest, ReadsConditionsAndKeepsWhatItCannotRead) {
    LPProject* project = makeProject(false);
    // Each hook is named after its identifier, so a changed name later shows that an entry was
    // written into it.
    for (const char* id : {"KEPT", "TWICE", "GONE"}) {
        LPHook* hook = context().insert<LPHook>();
        hook->setUuidString(std::string(id));
        hook->setName(std::string(id));
        hook->setParentProject(project);
    }
    // Fetched before the sync: afterwards GONE has left the project, and two hooks answer to
    // "TWICE".
    LPHook* kept = hookWithId(project, "KEPT");
    LPHook* gone = hookWithId(project, "GONE");
    LPHook* twice = hookWithId(project, "TWICE");

    // No approvals and auto-disable on, the strictest setting: a script with any text in it ends
    // up switched off.
    HookSync::syncHooks(*project, fixture("hooks-mixed.json"), {}, true);

    // An entry without a condition is a hook without one; an unreadable
    // condition gives none either.
    LPHook* plain = hookWithId(project, "A0000000-0000-0000-0000-000000000001");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->predicate());
    // Under that setting a hook can be on only if its script is empty.
    EXPECT_EQ(plain->enabled(), std::optional<bool>(true));
    LPHook* bad = hookWithId(project, "A0000000-0000-0000-0000-000000000002");
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->predicate());
    // The other members of the entry still arrive although its condition was dropped.
    EXPECT_EQ(bad->scriptType(), std::optional<std::int64_t>(2));

    // The malformed entry is logged; its hook stays untouched.
    EXPECT_TRUE(logged("one or more key attributes of a hook were missing"));
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(kept->name(), std::optional<std::string>("KEPT"));
    // Hooks the file does not name are deleted.
    EXPECT_TRUE(gone->isDeleted());
    // The first "TWICE" updates the existing hook, the second makes another;
    // "twice" is a different identifier.
    EXPECT_EQ(twice->name(), std::optional<std::string>("Twice"));
    // Counted by exact comparison, each match adding one, so identifiers that differ only in case
    // are kept apart.
    std::size_t twins = 0, lower = 0;
    for (LPHook* hook : project->hooks()) {
        twins += hook->uuidString() == std::optional<std::string>("TWICE");
        lower += hook->uuidString() == std::optional<std::string>("twice");
    }
    EXPECT_EQ(twins, 2u);
    EXPECT_EQ(lower, 1u);
    // The two hooks looked up by identifier, KEPT, two of "TWICE" and one "twice" make six; GONE
    // is no longer among them.
    EXPECT_EQ(project->hooks().size(), 6u);
}

TEST_F(HookSyncTest, AConditionTravelsThroughTheFile) {
    LPProject* project = makeProject(false);
    Predicate condition = Predicate::comparison("inputFullPath", PredicateOperator::EndsWith, Value(".scss"));
    // An empty script keeps approval out of this test.
    Dict entry = hookEntry("", true);
    std::optional<std::string> text = encodePredicateBase64(condition);
    ASSERT_TRUE(text);
    // Line breaks inside the text are skipped.
    entry["predicateDataBase64Encoded"] = text->substr(0, 10) + "\n" + text->substr(10);
    HookSync::syncHooks(*project, configWithHooks({Value(entry)}), {}, false);
    ASSERT_EQ(project->hooks().size(), 1u);
    std::optional<Bytes> stored = project->hooks()[0]->predicate();
    ASSERT_TRUE(stored);
    std::optional<Predicate> read = unarchivePredicate(std::string(stored->begin(), stored->end()));
    ASSERT_TRUE(read);
    // Compared as predicates and not as bytes, so the test does not depend on how the archive is
    // laid out.
    EXPECT_EQ(*read, condition);
    // Writing the hook out gives the original text without the line break, so the stored bytes are
    // the ones the file carried.
    EXPECT_EQ(hookConfigFileRepresentation(*project->hooks()[0]).at("predicateDataBase64Encoded"), Value(*text));
}

TEST_F(HookSyncTest, AHooksListThatIsNoListLeavesNoHooks) {
    // Three shapes that give no usable list: no key at all, a string, and an array whose element
    // is no dictionary.
    for (const Dict& config : {Dict{}, Dict{{"hooks", Value("x")}}, Dict{{"hooks", Value(Value::Array{Value(1)})}}}) {
        LPProject* project = makeProject(false);
        // Gives the project a hook to lose; without it the final check would pass even if the sync
        // did nothing.
        HookSync::makeHook(*project);
        HookSync::syncHooks(*project, config, {}, true);
        EXPECT_TRUE(project->hooks().empty());
    }
}

TEST_F(HookSyncTest, ANewHookIsNumberedAndMatchesTheProjectFolder) {
    LPProject* project = makeProject(false);
    HookSync::makeHook(*project);
    HookSync::makeHook(*project);
    LPHook* third = HookSync::makeHook(*project);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->name(), std::optional<std::string>("Hook #3"));
    // Run orders start at zero, so the third hook has 2 while its name says 3.
    EXPECT_EQ(third->runOrder(), std::optional<std::int64_t>(2));
    EXPECT_EQ(third->enabled(), std::optional<bool>(true));
    EXPECT_EQ(third->scriptSourceString(), std::optional<std::string>(""));
    EXPECT_EQ(third->scriptType(), std::optional<std::int64_t>(1));
    std::optional<Bytes> archive = third->predicate();
    ASSERT_TRUE(archive);
    std::optional<Predicate> condition = unarchivePredicate(std::string(archive->begin(), archive->end()));
    ASSERT_TRUE(condition);
    // "site" is the last component of the fixture project's path. The OR around the single
    // comparison is part of the expected value.
    EXPECT_EQ(*condition, Predicate::orPredicate({Predicate::comparison(
                              "inputFullPath", PredicateOperator::Contains, Value("site"), PredicateCaseInsensitive)}));
}

TEST_F(HookSyncTest, DefaultHooksSkipDamagedArchives) {
    LPDefaultHookPlaceholder first;
    first.name = "Compress";
    first.enabled = true;
    first.scriptSourceString = "gzip -k \"$1\"";
    // This identifier and the run order 7 are there to be seen not to arrive in the project.
    first.uuidString = "PLACEHOLDER-1";
    first.runOrder = 7;
    LPDefaultHookPlaceholder second;  // no condition: the archive still reads
    std::optional<Bytes> a = first.archive();
    std::optional<Bytes> c = second.archive();
    ASSERT_TRUE(a && c);
    // A binary property list keeps its trailer at the end, so the first half alone cannot be
    // parsed.
    Bytes damaged(a->begin(), a->begin() + static_cast<std::ptrdiff_t>(a->size() / 2));

    LPProject* project = makeProject(false);
    // The damaged archive sits between two good ones, so the test shows both that the loop goes on
    // and that the run orders stay 0 and 1.
    HookSync::installDefaultHooks(*project, {*a, damaged, *c});

    ASSERT_EQ(project->hooks().size(), 2u);
    std::vector<LPHook*> hooks = project->hooks().toVector();
    // Sorted first, so the checks do not depend on the order in which the project lists its hooks.
    std::sort(hooks.begin(), hooks.end(), [](LPHook* x, LPHook* y) { return x->runOrder() < y->runOrder(); });
    EXPECT_EQ(hooks[0]->runOrder(), std::optional<std::int64_t>(0));
    EXPECT_EQ(hooks[0]->name(), std::optional<std::string>("Compress"));
    EXPECT_EQ(hooks[0]->enabled(), std::optional<bool>(true));
    EXPECT_NE(hooks[0]->uuidString(), std::optional<std::string>("PLACEHOLDER-1"));  // a new identifier
    EXPECT_EQ(hooks[1]->runOrder(), std::optional<std::int64_t>(1));
    EXPECT_EQ(hooks[1]->name(), std::optional<std::string>("Untitled Hook"));
    EXPECT_TRUE(hooks[1]->predicate());  // the placeholder's default condition
    // One line for the one damaged archive; the archive without a condition must not be logged.
    EXPECT_EQ(std::count_if(logs_.begin(), logs_.end(),
                            [](const std::string& l) { return l.find("ERROR unarchiving") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace pelorin::testing

namespace pelorin::testing {
namespace {

// A keyed archive of a default hook as the previous version wrote it: the
// condition's objects and the placeholder's in one "$objects" list.
// `typeKeys` replace the script type 2 it holds (none: no type at all).
Bytes previousVersionHookArchive(const Predicate& condition, bool withName,
                                 const std::optional<Dict>& typeKeys = std::nullopt) {
    // Starting from a real predicate archive supplies the "$archiver" key, which sends unarchive
    // down the keyed path.
    std::optional<Bytes> conditionArchive = archivePredicate(condition);
    std::optional<Value> archive =
        parsePlist(std::string_view(reinterpret_cast<const char*>(conditionArchive->data()), conditionArchive->size()));
    Dict& top = *archive->dictionaryPtr();
    Value::Array& objects = *top["$objects"].arrayPtr();
    // Copied before "$top" is replaced below; afterwards nothing at the top would lead to the
    // condition.
    const Value conditionRoot = *top["$top"].find("root");
    // Appends and returns a reference to the new last index: with 12 objects present the next one
    // gets 12. Appending leaves the indexes used inside the condition valid.
    auto add = [&](Value object) {
        objects.push_back(std::move(object));
        return Value(Dict{{"CF$UID", Value(static_cast<std::int64_t>(objects.size() - 1))}});
    };
    const Value cls = add(Value(Dict{{"$classname", "LPDefaultHookPlaceholder"},
                                     {"$classes", Value(Value::Array{Value("LPDefaultHookPlaceholder"),
                                                                     Value("NSObject")})}}));
    // Mixes the forms the reader must handle: numbers and booleans inline, the script as a
    // referenced string, and the identifier wrapped in "NS.string".
    Dict hook{{"$class", cls},           {"enabled", true},
              {"expanded", false},       {"scriptType", 2},
              {"runOrder", 4},           {"predicate", conditionRoot},
              {"scriptSourceString", add(Value("say hi"))},
              {"uuidString", add(Value(Dict{{"NS.string", "OLD-ID"}}))}};
    if (withName) hook["name"] = add(Value("Greeting"));
    if (typeKeys) {
        hook.erase("scriptType");
        for (const auto& [key, value] : *typeKeys) hook[key] = value;
    }
    // The hook takes the condition's place as root, so reading the condition alone requires
    // pointing "$top" back at it.
    top["$top"] = Value(Dict{{"root", add(Value(hook))}});
    std::optional<std::string> bytes = writePlist(*archive, PlistFormat::Binary);
    return Bytes(bytes->begin(), bytes->end());
}

TEST(DefaultHookArchives, ReadThePreviousVersionsKeyedArchives) {
    const Predicate condition =
        Predicate::orPredicate({Predicate::comparison("inputFullPath", PredicateOperator::EndsWith, Value(".md"))});
    // The second round leaves the name out, which must give the default and not refuse the
    // archive.
    for (bool withName : {true, false}) {
        std::optional<LPDefaultHookPlaceholder> hook =
            LPDefaultHookPlaceholder::unarchive(previousVersionHookArchive(condition, withName));
        ASSERT_TRUE(hook);
        EXPECT_EQ(hook->name, withName ? "Greeting" : "Untitled Hook");
        EXPECT_TRUE(hook->enabled);
        EXPECT_EQ(hook->scriptType, 2);
        EXPECT_EQ(hook->runOrder, 4);
        EXPECT_EQ(hook->scriptSourceString, "say hi");
        EXPECT_EQ(hook->uuidString, "OLD-ID");
        std::optional<Predicate> read =
            unarchivePredicate(std::string(hook->predicate.begin(), hook->predicate.end()));
        ASSERT_TRUE(read);
        // Equality shows that the condition was taken out of the shared object list and reads on
        // its own.
        EXPECT_EQ(*read, condition);
    }
}

// Older archives and files name the script type "hookType"; the newer key
// wins, and an archive with neither holds a shell script.
TEST(DefaultHookArchives, TheScriptTypeIsReadUnderItsOlderNameToo) {
    const Predicate condition =
        Predicate::orPredicate({Predicate::comparison("inputFullPath", PredicateOperator::EndsWith, Value(".md"))});
    struct Case {
        const char* label;
        Dict keys;
        std::int64_t expected;
    };
    // The 0 under the older key is deliberate: it must be kept as a value and not be replaced by
    // the default 1.
    const Case cases[] = {
        {"older name", Dict{{"hookType", 0}}, 0},
        {"both names", Dict{{"scriptType", 2}, {"hookType", 0}}, 2},
        {"neither", Dict{}, 1},
    };
    for (const Case& c : cases) {
        std::optional<LPDefaultHookPlaceholder> keyed =
            LPDefaultHookPlaceholder::unarchive(previousVersionHookArchive(condition, true, c.keys));
        ASSERT_TRUE(keyed) << c.label;
        EXPECT_EQ(keyed->scriptType, c.expected) << c.label;

        // The same keys in the flat form, which a separate branch of unarchive reads. It has no
        // identifier and no condition, and both are filled in.
        Dict plain{{"$class", LPDefaultHookPlaceholder::className}, {"name", "Greeting"}};
        for (const auto& [key, value] : c.keys) plain[key] = value;
        // Written as XML although archive() writes binary: the reader must take either format.
        const std::optional<std::string> text = writePlist(Value(plain), PlistFormat::Xml);
        ASSERT_TRUE(text);
        std::optional<LPDefaultHookPlaceholder> read = LPDefaultHookPlaceholder::unarchive(Bytes(text->begin(), text->end()));
        ASSERT_TRUE(read) << c.label;
        EXPECT_EQ(read->scriptType, c.expected) << c.label;
    }
}

TEST_F(HookSyncTest, AHookFromAnOlderFileKeepsItsScriptType) {
    struct Case {
        const char* label;
        Dict keys;
        // Differs from the archives, where a missing type becomes 1: a file entry without a type
        // is refused.
        std::optional<std::int64_t> expected;  // none: the entry is refused
    };
    const Case cases[] = {
        {"older name", Dict{{"hookType", 0}}, 0},
        {"both names", Dict{{"scriptType", 2}, {"hookType", 0}}, 2},
        {"neither", Dict{}, std::nullopt},
    };
    for (const Case& c : cases) {
        LPProject* project = makeProject(false);
        Dict entry = hookEntry(kScript, false);
        // Removed first, so that the case's keys are the only source of the type.
        entry.erase("scriptType");
        for (const auto& [key, value] : c.keys) entry[key] = value;
        HookSync::syncHooks(*project, configWithHooks({Value(entry)}), {}, false);
        LPHook* hook = hookWithId(project, kId);
        if (!c.expected) {
            // The project had no hook of this identifier to keep, so a refused entry leaves none
            // behind.
            EXPECT_EQ(hook, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(hook, nullptr) << c.label;
        EXPECT_EQ(hook->scriptType(), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace pelorin::testing
