/*
 * Checks the conversion between a project's managed objects and the dictionary its configuration
 * file holds, in both directions. The project tests build objects by hand and inspect the
 * dictionaries written from them. The settings tests send configuration dictionaries through
 * newProject or populateProjectSettings and read the outcome from the objects or from the written
 * form, and the file tests do the same for single items with applyTypeSpecificSettings. Each
 * fixture holds a TestModel, which supplies the object context and the user-default and canonical
 * dictionaries behind the project's own values. gtest builds a new fixture for every test, so
 * edits to those dictionaries do not leak, but within a test user defaults must be set before the
 * call that is to read them.
 */
#include "model/ConfigFileRepresentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "model/ConfigFileKeyTables.h"
#include "model/ConfigFileTestModel.h"
#include "model/ConfigFileWriter.h"
#include "model/ProjectConfigFile.h"
#include "model/PSKeys.h"
#include "model/SettingsSyncer.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {
namespace {

using Dict = Value::Dictionary;

// Takes its argument by value so that a test can pass a temporary and have it moved, not copied,
// into the wrapping dictionary.
Dict configWithSettings(Dict projectSettings) {
    return Dict{{"projectSettings", Value(std::move(projectSettings))}};
}

// Keys come back in the dictionary's iteration order, and the comparisons below rely on that being
// ascending. A value that is not a dictionary gives an empty list, just as an empty dictionary
// does.
std::vector<std::string> keysOf(const Value& value) {
    std::vector<std::string> keys;
    if (const Dict* d = value.dictionaryPtr()) {
        for (const auto& [key, member] : *d) keys.push_back(key);
    }
    return keys;
}

// ---------------------------------------------------------------- the project

class ProjectWriter : public ::testing::Test {
protected:
    TestModel model;
};

TEST_F(ProjectWriter, AnEmptyProjectWritesEmptyListsAndNoRootEntry) {
    ManagedObject* project = model.newProject();
    Dict top = projectConfigFileRepresentation(*project);
    // The kind of the empty container matters: hooks and build steps are arrays, while files and
    // import links are dictionaries keyed by path.
    EXPECT_EQ(top.at("hooks"), Value(Value::Array{}));
    EXPECT_EQ(top.at("buildSteps"), Value(Value::Array{}));
    EXPECT_EQ(top.at("files"), Value(Dict{}));
    EXPECT_EQ(top.at("manualImportLinks"), Value(Dict{}));
    EXPECT_EQ(top.at("projectAttributes"), Value(Dict{}));
    // The version is a string in the file, not a number.
    EXPECT_EQ(top.at("settingsFileVersion"), Value("3"));
    EXPECT_EQ(top.at("creatorBuild"), Value(ProjectConfigFile::currentCreatorBuildString()));
    EXPECT_EQ(top.at("AAInfo"), Value(configFileWarningText()));
    EXPECT_TRUE(top.count("projectSettings"));

    // Without a settings object the member has to be absent altogether, not present as null or as
    // an empty dictionary.
    project->setObjectForKey("settings", nullptr);
    EXPECT_FALSE(projectConfigFileRepresentation(*project).count("projectSettings"));
}

// Of the eight items only two may be written: the folder that is explicitly not indexed and the
// one ordinary file that has a path.
TEST_F(ProjectWriter, WritesSkippedFoldersAndProjectFilesButNoShadowFiles) {
    ManagedObject* project = model.newProject();
    ManagedObject* skipped = model.addItem(*project, "LPFolder", "/node_modules");
    // Only an explicit false gets a folder into the file; the folders below with true or with no
    // value are left out.
    skipped->setValueForKey("shouldIndex", Value(false));
    skipped->setValueForKey("fileType", Value(0x10000));
    ManagedObject* indexed = model.addItem(*project, "LPFolder", "/css");
    indexed->setValueForKey("shouldIndex", Value(true));
    model.addItem(*project, "LPFolder", "/unknown");  // shouldIndex holds no value
    ManagedObject* css = model.addItem(*project, "LPFileCSS", "/css/a.css");
    css->setValueForKey("fileType", Value(0x10));
    ManagedObject* shadow = model.addItem(*project, "LPFileJS", "/lib/outside.js");
    shadow->setValueForKey("isShadowItem", Value(true));
    ManagedObject* unknownShadow = model.addItem(*project, "LPFileJS", "/lib/unknown.js");
    // A shadow flag without a value keeps the file out just as true does.
    unknownShadow->setValueForKey("isShadowItem", Value());
    // The abbreviated path is the key of an entry, so an item without one has nothing to be
    // written under.
    model.addItem(*project, "LPFileJS", "/nameless.js")->setValueForKey("inputAbbreviatedPath", Value());

    Dict top = projectConfigFileRepresentation(*project);
    EXPECT_EQ(keysOf(top.at("files")), (std::vector<std::string>{"/css/a.css", "/node_modules"}));
    // 0x10000 is 65536 in decimal, and the value appears under the short key "ft" instead of the
    // attribute name.
    EXPECT_EQ(*top.at("files").find("/node_modules")->find("ft"), Value(65536));
}

// A file whose name is not UTF-8 cannot be named in the JSON file: its
// entry (and a link to it) is left out, so that neither it nor the file
// whose name the changed bytes would spell gets the other's settings. The
// log says so once per file.
TEST_F(ProjectWriter, NamesThatAreNotUtf8AreLeftOutAndReportedOnce) {
    // The sink's lambda refers to this vector, so the sink has to be replaced before the vector
    // goes out of scope.
    std::vector<std::string> lines;
    SettingsSyncer::setLogSink([&](const std::string& line) { lines.push_back(line); });
    ManagedObject* project = model.newProject();
    ManagedObject* bad = model.addItem(*project, "LPFileJS", "/a\xFF.js");
    bad->setValueForKey("inputFullPath", Value("/site/a\xFF.js"));
    bad->setValueForKey("outputAction", Value(2));
    // EF BF BD is the UTF-8 form of U+FFFD, the character that a lenient conversion puts in place
    // of a bad byte. This file therefore has exactly the valid name that the file above would get
    // if its 0xFF were replaced.
    ManagedObject* spelled = model.addItem(*project, "LPFileJS", "/a\xEF\xBF\xBD.js");
    spelled->setValueForKey("outputAction", Value(1));
    // The link starts at the file with the valid name and points to the one that cannot be named.
    // Dropping it leaves its base file without links, so the base file gets no member in
    // "manualImportLinks" either.
    ManagedObject* link = model.context().insertNewObject("LPImportLink");
    link->setValueForKey("createdInApp", Value(true));
    link->setObjectForKey("linkedFile", bad);
    link->setObjectForKey("baseFile", spelled);

    // Writing twice separates a report per file from a report per write: the second round must
    // give the same dictionary and add no log line.
    for (int round = 0; round < 2; ++round) {
        Dict top = projectConfigFileRepresentation(*project);
        EXPECT_EQ(keysOf(top.at("files")), std::vector<std::string>{"/a\xEF\xBF\xBD.js"});
        EXPECT_EQ(*top.at("files").find("/a\xEF\xBF\xBD.js")->find("oA"), Value(1));
        EXPECT_EQ(top.at("manualImportLinks"), Value(Dict{}));
    }
    // Must come before the end of the test, since the old sink would otherwise keep a reference to
    // a destroyed vector.
    SettingsSyncer::setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    // The log names the file by its full path and spells the bad byte as the four characters \xFF,
    // which keeps the line itself readable text.
    EXPECT_NE(lines[0].find("/site/a\\xFF.js is not valid UTF-8"), std::string::npos) << lines[0];
}

TEST_F(ProjectWriter, ManualLinksKeepTheirPositionAmongScannedLinks) {
    ManagedObject* project = model.newProject();
    ManagedObject* app = model.addItem(*project, "LPFileJS", "/app.js");
    ManagedObject* a = model.addItem(*project, "LPFileJS", "/a.js");
    ManagedObject* b = model.addItem(*project, "LPFileJS", "/b.js");
    struct Link {
        bool manual;
        ManagedObject* target;
    };
    // Positions count every link, scanned ones included. The five links have indexes 0 to 4 and
    // the manual ones sit at 1, 3 and 4; the last has no target and is dropped, which leaves two
    // entries with positions 1 and 3.
    const Link links[] = {{false, a}, {true, a}, {false, b}, {true, b}, {true, nullptr}};
    for (const Link& link : links) {
        ManagedObject* object = model.context().insertNewObject("LPImportLink");
        object->setValueForKey("createdInApp", Value(link.manual));
        object->setValueForKey("type", Value(2));
        object->setObjectForKey("linkedFile", link.target);
        object->setObjectForKey("baseFile", app);
    }
    // The result is optional so that a file with nothing to write can be told from one with a
    // list; the project writer then leaves out the member.
    std::optional<Value::Array> written = configFileRepresentationOfManualImportLinks(*app);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2u);
    EXPECT_EQ(*(*written)[0].find("position"), Value(1));
    EXPECT_EQ(*(*written)[1].find("position"), Value(3));
    EXPECT_EQ(*(*written)[1].find("linkedFileAbbreviatedPath"), Value("/b.js"));

    // Files without user-made links, and kinds without links, have no member.
    EXPECT_FALSE(configFileRepresentationOfManualImportLinks(*a));
    Dict top = projectConfigFileRepresentation(*project);
    EXPECT_EQ(keysOf(top.at("manualImportLinks")), std::vector<std::string>{"/app.js"});
}

TEST_F(ProjectWriter, WritesProjectAttributesWithDatesAsSeconds) {
    ManagedObject* project = model.newProject();
    project->setValueForKey("displayValue", Value("Site"));
    project->setValueForKey("creationDate", Value(Date{12.5}));
    Dict attributes = projectAttributesRepresentation(*project);
    // Comparing the whole dictionary, not just two members, also shows that attributes without a
    // value are left out.
    EXPECT_EQ(attributes, (Dict{{"displayValue", "Site"}, {"creationDate", 12.5}}));
}

// A hook or step that was just inserted has most attributes unset, and the writer puts defaults in
// their place without needing them on the object.
TEST_F(ProjectWriter, HooksAndBuildStepsFillWhatTheyLack) {
    ManagedObject* hook = model.context().insertNewObject("LPHook");
    Dict written = hookConfigFileRepresentation(*hook);
    EXPECT_EQ(written.at("name"), Value("Untitled Hook"));
    EXPECT_EQ(written.at("scriptSourceString"), Value(""));
    EXPECT_EQ(written.at("runOrder"), Value(0));
    EXPECT_EQ(written.at("scriptType"), Value(1));
    EXPECT_EQ(written.at("enabled"), Value(false));
    // Not every gap is filled: the predicate data has no default and its member is simply missing.
    EXPECT_FALSE(written.count("predicateDataBase64Encoded"));
    // A hook without an identifier gets a new one on each write. The two results differ because
    // writing does not store the generated value on the hook.
    EXPECT_NE(written.at("uuidString"), hookConfigFileRepresentation(*hook).at("uuidString"));

    ManagedObject* project = model.newProject();
    ManagedObject* step = model.context().insertNewObject("LPBuildStep");
    step->setValueForKey("stepType", Value(0));
    step->setObjectForKey("parentProject", project);
    // addToMany takes the relationship's index within the entity, not its name, so the index is
    // looked up once before the loop.
    const int items = step->entity().relationship("itemsToProcess")->index;
    // Added out of order on purpose. The written list is sorted by code point, where "B" (0x42)
    // comes before "a" (0x61), so "/B.scss" leads and "/b.scss" ends up last.
    for (const char* path : {"/b.scss", "/B.scss", "/a.scss"}) {
        step->addToMany(items, model.addItem(*project, "LPFileSCSS", path));
    }
    Dict stepEntry = buildStepConfigFileRepresentation(*step);
    EXPECT_EQ(stepEntry.at("name"), Value("Untitled Build Step"));
    EXPECT_EQ(stepEntry.at("itemsToProcess"),
              Value(Value::Array{Value("/B.scss"), Value("/a.scss"), Value("/b.scss")}));
    // Unlike a hook, which writes an empty script when it has none, this step of type 0 gets no
    // script member at all.
    EXPECT_FALSE(stepEntry.count("scriptSourceString"));
}

// ---------------------------------------------------------------- settings

class SettingsPopulate : public ::testing::Test {
protected:
    ManagedObject* settingsOf(ManagedObject* project) { return project->objectForKey("settings"); }
    // Counts over the whole context instead of through the settings object, so objects that were
    // made twice but not attached would show up too.
    std::size_t count(const char* entity) { return model.context().fetchAll(entity).size(); }
    TestModel model;
};

// A setting is looked up in the project's configuration, then in the user defaults, then in the
// canonical values. A level is passed over when its value is null or of the wrong kind, but not
// when it is false, zero-length or otherwise merely empty.
TEST_F(SettingsPopulate, FollowsTheFallbackChainAndClearsWhatNoLevelHolds) {
    model.userDefaults()["hideConfigFile"] = Value(true);
    model.userDefaults()["buildFolderName"] = Value("out");
    // The string "true" is no Boolean, so hideConfigFile drops to the user default; the null list
    // type has no user default and drops one level further, to the canonical value.
    Dict config = configWithSettings({{"hideConfigFile", "true"}, {"npmTargetDependencyListType", Value()},
                                      {"browserRefreshDelay", 2}, {"skippedFoldersString", ""},
                                      {"tsNoImplicitAny", false},
                                      {"environmentVariableEntries", Value(Value::Array{Value("A:::1"), Value(2)})}});
    ManagedObject* settings = settingsOf(model.newProject(&config));
    EXPECT_EQ(settings->valueForKey("hideConfigFile"), Value(true));                // user default
    EXPECT_EQ(settings->valueForKey("buildFolderName"), Value("out"));               // user default
    EXPECT_EQ(settings->valueForKey("npmTargetDependencyListType"),
              model.canonical().at("npmTargetDependencyListType"));                  // canonical
    EXPECT_EQ(settings->valueForKey("browserRefreshDelay").toReal(), 2.0);           // any number
    EXPECT_EQ(settings->valueForKey("skippedFoldersString"), Value(""));             // empty is a value
    EXPECT_EQ(settings->valueForKey("tsNoImplicitAny"), Value(false));               // false is a value
    EXPECT_EQ(settings->valueForKey("environmentVariableEntries"),
              model.canonical().at("environmentVariableEntries"));                   // mixed list skipped

    // A key that no level holds is cleared, not left as it was.
    Dict canonical = model.canonical();
    canonical.erase("susyVersion");
    // Gives the attribute a value first, since otherwise a populate that merely left it alone
    // would pass as well.
    settings->setValueForKey("susyVersion", Value(4));
    // With no configuration and empty user defaults, the canonical dictionary is the only level
    // left, and the key has just been erased from it.
    populateProjectSettings(*settings, nullptr, Dict{}, canonical);
    EXPECT_TRUE(settings->valueForKey("susyVersion").isNull());
    EXPECT_FALSE(projectSettingsConfigFileRepresentation(*settings).count("susyVersion"));
}

// An array where the settings dictionary belongs must act exactly like having no configuration, so
// the complete written settings of both projects are compared.
TEST_F(SettingsPopulate, AProjectSettingsMemberOfAnotherKindIsNoProjectLevel) {
    Dict bad{{"projectSettings", Value(Value::Array{})}};
    ManagedObject* a = settingsOf(model.newProject(&bad));
    ManagedObject* b = settingsOf(model.newProject(nullptr));
    EXPECT_EQ(projectSettingsConfigFileRepresentation(*a), projectSettingsConfigFileRepresentation(*b));
}

TEST_F(SettingsPopulate, MakesEverySubObjectOnceAndReusesThem) {
    ManagedObject* settings = settingsOf(model.newProject());
    for (const LanguageDefaultsSpec& language : builtInLanguageDefaults()) {
        EXPECT_NE(settings->objectForKey(language.keyName), nullptr) << language.keyName;
    }
    EXPECT_NE(settings->objectForKey("purgeCSSSettings"), nullptr);
    const std::size_t flags = count("LPLintFlag");
    const std::size_t rules = count("LPESLintRule");
    const std::size_t languages = count("LPLanguageDefaultsSASS");
    // There is one flag object for each name in the canonical catalogue, and this context holds a
    // single project, so the two sizes must match.
    EXPECT_EQ(flags, model.canonical().at("uglifyFlags").dictionaryPtr()->size());

    // Populating again has to find the existing objects and refill them; if it inserted new ones,
    // the counts taken above would grow.
    populateProjectSettings(*settings, nullptr, model.userDefaults(), model.canonical());
    EXPECT_EQ(count("LPLintFlag"), flags);
    EXPECT_EQ(count("LPESLintRule"), rules);
    EXPECT_EQ(count("LPLanguageDefaultsSASS"), languages);
}

TEST_F(SettingsPopulate, ReconcilesUserDefinedLanguages) {
    auto entry = [](const char* extension) { return Value(Dict{{"fileExtension", extension}}); };
    model.userDefaults()["languageDefaultsUserDefined"] =
        Value(Value::Array{entry("php"), Value(Dict{{"fileExtension", "ejs"}, {"htmlMinifierStyle", 3}})});
    ManagedObject* settings = settingsOf(model.newProject());
    auto extensions = [&] {
        std::vector<std::string> result;
        // Kept in a named local because the loop walks an array inside it; iterating over a member
        // of a temporary would leave the loop with a dangling pointer.
        const Dict written = projectSettingsConfigFileRepresentation(*settings);
        for (const Value& language : *written.at("languageDefaultsUserDefined").arrayPtr()) {
            // The "-" marks a language written without an extension, so that such an entry shows
            // in a failed comparison instead of dereferencing null.
            result.push_back(language.find("fileExtension") ? *language.find("fileExtension")->stringPtr() : "-");
        }
        return result;
    };
    // A new project takes the user's languages.
    EXPECT_EQ(extensions(), (std::vector<std::string>{"ejs", "php"}));
    // Holds on to the object itself, because the later check is about its deletion and not just
    // about the extension missing from the list.
    ManagedObject* ejs = nullptr;
    for (ManagedObject* language : settings->objectsForKey("languageDefaultsUserDefined")) {
        if (language->valueForKey("fileExtension") == Value("ejs")) ejs = language;
    }
    ASSERT_NE(ejs, nullptr);
    EXPECT_EQ(ejs->valueForKey("htmlMinifierStyle"), Value(3));

    // Built-in, empty and missing extensions make no language; "EJS" is not
    // "ejs"; an extension listed twice makes one language; the order is by
    // code point.
    Dict config = configWithSettings({{"languageDefaultsUserDefined",
                                       Value(Value::Array{entry("scss"), entry(""), Value(Dict{}), entry("EJS"),
                                                          entry("txt"), entry("Abc"), entry("abc"), entry("txt"),
                                                          entry("pelorin3")})}});
    // Nine entries shrink to four: "scss", "pelorin3", the empty and the missing extension are
    // dropped, and "txt" counts once. Uppercase letters sort before lowercase ones, hence "Abc",
    // "EJS", "abc".
    populateProjectSettings(*settings, &config, model.userDefaults(), model.canonical());
    EXPECT_EQ(extensions(), (std::vector<std::string>{"Abc", "EJS", "abc", "txt"}));
    // The user defaults still list "ejs", but the project's own list replaces them as a whole
    // instead of being merged, so the old object has to go.
    EXPECT_TRUE(ejs->isDeleted());

    // An empty list does not fall back on the user's languages.
    Dict none = configWithSettings({{"languageDefaultsUserDefined", Value(Value::Array{})}});
    populateProjectSettings(*settings, &none, model.userDefaults(), model.canonical());
    EXPECT_EQ(extensions(), std::vector<std::string>{});
}

TEST_F(SettingsPopulate, ALanguageThatLostItsExtensionIsWrittenWithoutItAndThenDeleted) {
    Dict config = configWithSettings(
        {{"languageDefaultsUserDefined", Value(Value::Array{Value(Dict{{"fileExtension", "php"}})})}});
    ManagedObject* settings = settingsOf(model.newProject(&config));
    ManagedObject* php = settings->objectsForKey("languageDefaultsUserDefined").at(0);
    // Leaves an object that can no longer be matched by extension. Writing still emits an entry
    // for it, and only the next populate cleans it up.
    php->setValueForKey("fileExtension", Value());
    const Value written = projectSettingsConfigFileRepresentation(*settings).at("languageDefaultsUserDefined");
    ASSERT_EQ(written.arrayPtr()->size(), 1u);
    EXPECT_EQ(written.arrayPtr()->at(0).find("fileExtension"), nullptr);
    populateProjectSettings(*settings, &config, model.userDefaults(), model.canonical());
    EXPECT_TRUE(php->isDeleted());
    // The configuration still asks for "php", so a new object takes the place of the deleted one
    // and the count stays at one.
    EXPECT_EQ(settings->objectsForKey("languageDefaultsUserDefined").size(), 1u);
}

TEST_F(SettingsPopulate, CatalogueListsFollowTheCatalogue) {
    const Dict& catalogue = *model.canonical().at("esLintRules").dictionaryPtr();
    std::string withOptions, withoutOptions;
    // Each pass overwrites one of the two strings, so they end up holding the last rule name with
    // options and the last without. Picking names from the catalogue keeps the test independent of
    // particular rules.
    for (const auto& [name, entry] : catalogue) {
        (entry.find("hasOptions")->toBool().value_or(false) ? withOptions : withoutOptions) = name;
    }
    ASSERT_FALSE(withOptions.empty());
    ASSERT_FALSE(withoutOptions.empty());
    const std::string flag = model.canonical().at("uglifyFlags").dictionaryPtr()->begin()->first;
    // The configuration below supplies the opposite value, so the flag changes visibly if the
    // entry is read after all.
    const bool flagDefault = *model.canonical().at("uglifyFlags").find(flag)->find("active")->boolPtr();

    // The file stores these flags under "uglifyFlags2", as the check below shows, while
    // "uglifyFlags" is the name in the canonical dictionary. An entry under the latter is
    // therefore ignored and the flag keeps its default.
    Dict config = configWithSettings({
        {"uglifyFlags", Value(Dict{{flag, Value(Dict{{"active", !flagDefault}})}})},  // not the file's key
        {"babelPlugins", Value(Dict{{"no-such-plugin", Value(Dict{{"active", true}})}})},
        {"esLintRules", Value(Dict{{withOptions, Value(Dict{{"optionString", "2"}, {"active", "true"}})},
                                   {withoutOptions, Value(Dict{{"optionString", "x"}, {"active", true}})}})},
    });
    ManagedObject* settings = settingsOf(model.newProject(&config));
    Dict written = projectSettingsConfigFileRepresentation(*settings);
    EXPECT_EQ(*written.at("uglifyFlags2").find(flag)->find("active"), Value(flagDefault));
    EXPECT_FALSE(written.at("babelPlugins").find("no-such-plugin"));
    const Value* rule = written.at("esLintRules").find(withOptions);
    EXPECT_EQ(*rule->find("optionString"), Value("2"));
    EXPECT_EQ(*rule->find("active"), *catalogue.at(withOptions).find("active"));  // a string is skipped
    // The configuration did give this rule the option string "x", but a rule whose catalogue entry
    // has no options does not write one.
    EXPECT_EQ(written.at("esLintRules").find(withoutOptions)->find("optionString"), nullptr);

    // An object the catalogue no longer names, or without a name, goes.
    ManagedObject* stray = model.context().insertNewObject("LPBabelPlugin");
    stray->setValueForKey("nameForUI", Value("retired"));
    // The stray objects must be attached to the settings, as the clean-up looks at the settings'
    // own plug-ins.
    stray->setObjectForKey("parentProjectSettings", settings);
    ManagedObject* nameless = model.context().insertNewObject("LPBabelPlugin");
    nameless->setObjectForKey("parentProjectSettings", settings);
    populateProjectSettings(*settings, &config, model.userDefaults(), model.canonical());
    EXPECT_TRUE(stray->isDeleted());
    EXPECT_TRUE(nameless->isDeleted());
    EXPECT_EQ(settings->objectsForKey("babelPlugins").size(), model.canonical().at("babelPlugins").dictionaryPtr()->size());
}

TEST_F(SettingsPopulate, WebpPresetsComeFromTheFileElseFromTheUser) {
    auto preset = [](const char* id, const char* name) {
        return Value(Dict{{"uuidString", id}, {"name", name}, {"segments", 2}});
    };
    // Four entries give two presets: "U2" is listed twice, and the empty dictionary has no
    // identifier to be filed under.
    model.userDefaults()["webpPresetsUserDefined"] =
        Value(Value::Array{preset("U1", "one"), preset("U2", "two"), preset("U2", "later two"), Value(Dict{})});
    auto ids = [](ManagedObject* settings) {
        std::vector<std::string> result = keysOf(projectSettingsConfigFileRepresentation(*settings).at("webpPresets"));
        return result;
    };
    // No file: a copy of every user preset, a later duplicate winning.
    ManagedObject* settings = settingsOf(model.newProject());
    EXPECT_EQ(ids(settings), (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(*projectSettingsConfigFileRepresentation(*settings).at("webpPresets").find("U2")->find("name"),
              Value("later two"));

    // The file's presets only; missing values come from the user preset of
    // the same identifier before the template.
    Dict config = configWithSettings({{"webpPresets", Value(Dict{{"U2", Value(Dict{{"name", "file"}})},
                                                                 {"F1", Value(Dict{})}})}});
    // "U1" disappears because the file does not list it, even though the user defaults still do.
    // "U2" and "F1" stay, and each missing value is then looked up separately.
    populateProjectSettings(*settings, &config, model.userDefaults(), model.canonical());
    EXPECT_EQ(ids(settings), (std::vector<std::string>{"F1", "U2"}));
    Dict written = projectSettingsConfigFileRepresentation(*settings);
    EXPECT_EQ(*written.at("webpPresets").find("U2")->find("name"), Value("file"));
    // The file gives "U2" only a name, so the 2 comes from the user's preset; "F1" has no user
    // preset and gets the template's number.
    EXPECT_EQ(*written.at("webpPresets").find("U2")->find("segments"), Value(2));
    EXPECT_EQ(*written.at("webpPresets").find("F1")->find("segments"),
              *model.canonical().at("webpPresetCanonicalTemplate").find("segments"));
    EXPECT_EQ(written.at("webpPresets").find("F1")->find("uuid"), nullptr);

    // An empty file list removes every preset and adds none.
    Dict empty = configWithSettings({{"webpPresets", Value(Dict{})}});
    // A dictionary that is present but empty counts as a value, so the user's presets do not come
    // back.
    populateProjectSettings(*settings, &empty, model.userDefaults(), model.canonical());
    EXPECT_EQ(ids(settings), std::vector<std::string>{});
}

// ---------------------------------------------------------------- files

class FileEntries : public ::testing::Test {
protected:
    // The project already exists when a test body starts, so a test that needs other settings has
    // to populate them again or set them on the language objects.
    void SetUp() override { project = model.newProject(); }
    ManagedObject* language(const char* relation) { return project->objectForKey("settings")->objectForKey(relation); }
    TestModel model;
    ManagedObject* project = nullptr;
};

// An item's entry written straight from its attributes is the text of the
// dictionary it stands for: "ft", "oAP", "oA", "oF", then the options of its
// kind under their short keys (a base member wins over an option of the
// same key), null values left out. Every kind of file, values of each type
// (awkward strings among them), some left null.
TEST_F(FileEntries, AnEntryWrittenStraightFromTheItemIsTheTextOfItsDictionary) {
    const std::pair<const char*, const char*> base[] = {
        {"fileType", "ft"}, {"outputAbbreviatedPath", "oAP"}, {"outputAction", "oA"}, {"outputFlags", "oF"}};
    // Covers the cases where writing text can go wrong: characters that need escaping, a control
    // character, valid two-byte UTF-8 and a lone 0xFF byte.
    const std::string strings[] = {"", "plain", "quote \" and \\ back", "line\nbreak\t\x01", "caf\xC3\xA9 \xFF",
                                   "/out/a b/c.css"};
    // A fixed seed makes every run use the same values, so a failure can be repeated from the
    // entity and round in its trace.
    std::mt19937 random(27);
    std::vector<std::string> entities = {"LPFolder", "LPFile"};
    for (const FileKindSpec& kind : fileKindSpecs()) entities.push_back(kind.entityName);
    int count = 0;
    for (const std::string& entity : entities) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(entity + " " + std::to_string(round));
            ManagedObject* item = model.addItem(*project, entity, "/f" + std::to_string(count++));
            ASSERT_NE(item, nullptr);
            // May be null for an entity that has no kind of its own; such an item is then checked
            // with the base members alone.
            const FileKindSpec* kind = fileKindSpec(entity);
            std::vector<const char*> attributes;
            for (const auto& [attribute, key] : base) attributes.push_back(attribute);
            if (kind)
                for (const FileOptionSpec& option : kind->options) attributes.push_back(option.attribute);
            for (const char* name : attributes) {
                // An entity need not have every listed attribute, and one it lacks is skipped
                // instead of set.
                const AttributeDescription* a = item->entity().attribute(name);
                if (!a) continue;
                // About one value in four is null, which exercises the rule that null values are
                // left out.
                if (random() % 4 == 0) {
                    item->setValueForKey(name, Value());
                    continue;
                }
                switch (a->type) {
                    case AttributeType::Boolean: item->setValueForKey(name, Value(random() % 2 == 0)); break;
                    case AttributeType::Integer:
                        // Shifts the generator's range of 0 to 4294967295 down by 2147483648,
                        // which gives -2147483648 to 2147483647, the full signed 32-bit range.
                        item->setValueForKey(name, Value(static_cast<std::int64_t>(random()) - (1LL << 31)));
                        break;
                    // Dividing by 7 mostly gives numbers with a long fraction, the harder case for
                    // number text.
                    case AttributeType::Double: item->setValueForKey(name, Value(static_cast<double>(random()) / 7.0)); break;
                    // The 6 is the size of the strings array and has to change along with it.
                    case AttributeType::String: item->setValueForKey(name, Value(strings[random() % 6])); break;
                    default: break;
                }
            }
            Dict expected;
            for (const auto& [attribute, key] : base)
                if (Value value = item->valueForKey(attribute); !value.isNull()) expected[key] = value;
            if (kind) {
                Dict options;
                for (const FileOptionSpec& option : kind->options)
                    if (Value value = item->valueForKey(option.attribute); !value.isNull())
                        options[option.shortKey] = value;
                // merge takes over only keys that are not there yet, which is what lets a base
                // member win. If the base value was null its key is absent, and an option with the
                // same key does get in.
                expected.merge(options);
            }
            EXPECT_EQ(filesystemItemConfigFileRepresentation(*item), expected);
            // Both writers are held against the same dictionary, so they cannot drift apart. The
            // second argument has to be equal in the two calls for the texts to be comparable.
            EXPECT_EQ(filesystemItemConfigFileEntryText(*item, 2), ConfigFileWriter::memberText(Value(expected), 2));
        }
    }
}

TEST_F(FileEntries, OptionsMissingFromTheEntryTakeTheLanguageValue) {
    // The file's own jsxMode is set to 1 and the language's to 3, and the entry names neither. The
    // expected 3 shows that a missing option is overwritten from the language, not kept from the
    // item.
    language("languageDefaultsTS")->setValueForKey("jsxMode", Value(3));
    ManagedObject* ts = model.addItem(*project, "LPFileTS", "/main.ts");
    ts->setValueForKey("jsxMode", Value(1));
    // The 0 for "moT" is a real value and must not be mistaken for a missing one. "nIA" and "sC"
    // may stand in an entry but are not written back.
    Dict entry{{"tEC", 2020}, {"moT", 0}, {"nIA", true}, {"sC", 1}};
    applyTypeSpecificSettings(*ts, &entry);
    EXPECT_EQ(ts->valueForKey("targetECMAVersion"), Value(2020));
    EXPECT_EQ(ts->valueForKey("moduleType"), Value(0));
    EXPECT_EQ(ts->valueForKey("jsxMode"), Value(3));
    Dict written = filesystemItemConfigFileRepresentation(*ts);
    EXPECT_FALSE(written.count("nIA"));
    EXPECT_FALSE(written.count("sC"));
    EXPECT_EQ(written.at("tEC"), Value(2020));
}

TEST_F(FileEntries, AMissingLanguageIsReportedAndChangesNothing) {
    ManagedObject* haml = model.addItem(*project, "LPFileHAML", "/a.haml");
    haml->setValueForKey("outputFormat", Value(1));
    model.context().deleteObject(language("languageDefaultsHAML"));
    // Processes the deletion before the call, so that the settings' relationship to the language
    // reads as null by then.
    model.context().processPendingChanges();
    std::ostringstream errors;
    Dict entry{{"oFM", 2}};
    applyTypeSpecificSettings(*haml, &entry, &errors);
    EXPECT_EQ(errors.str(),
              "Error in applyTypeSpecificSettings(fromOptionalPSFileInfoDict:): "
              "parentProject.settings.languageDefaultsHAML was nil.\n");
    // The entry offers 2, yet the item keeps its 1: without the language object not even the
    // values that the entry does hold are applied.
    EXPECT_EQ(haml->valueForKey("outputFormat"), Value(1));
}

TEST_F(FileEntries, OtherFilesTakeTheirUserDefinedLanguageFirst) {
    Dict config = configWithSettings({{"languageDefaultsUserDefined",
                                       Value(Value::Array{Value(Dict{{"fileExtension", "php"},
                                                                     {"shouldRunCacheBuster", true}})})}});
    Dict canonical = model.canonical();
    // The user-defined language gets no minifier value from anywhere.
    canonical["languageDefaultsOTHER"].dictionaryPtr()->erase("htmlMinifierStyle");
    ManagedObject* settings = project->objectForKey("settings");
    // Empty user defaults are passed so that they cannot supply the minifier value either.
    populateProjectSettings(*settings, &config, Dict{}, canonical);
    // Has to follow the populate call, which would otherwise overwrite both values.
    language("languageDefaultsOTHER")->setValueForKey("shouldRunCacheBuster", Value(false));
    language("languageDefaultsOTHER")->setValueForKey("htmlMinifierStyle", Value(2));

    // The uppercase extension still finds the language "php", so this lookup ignores case,
    // although the settings keep "EJS" and "ejs" apart as languages.
    ManagedObject* page = model.addItem(*project, "LPFileOTHER", "/page.PHP");
    applyTypeSpecificSettings(*page, nullptr);
    EXPECT_EQ(page->valueForKey("shouldRunCacheBuster"), Value(true));
    // The fallback works for each option separately: the cache buster comes from "php", but that
    // language has no minifier value, so the 2 comes from the general language.
    EXPECT_EQ(page->valueForKey("htmlMinifierStyle"), Value(2));

    // With an entry that holds one option, that option wins and the other still goes through the
    // language chain.
    Dict onlyMinifier{{"hM", 1}};
    applyTypeSpecificSettings(*page, &onlyMinifier);
    EXPECT_EQ(page->valueForKey("shouldRunCacheBuster"), Value(true));
    EXPECT_EQ(page->valueForKey("htmlMinifierStyle"), Value(1));

    // No user-defined language matches this extension, so the general language's false applies
    // directly.
    ManagedObject* html = model.addItem(*project, "LPFileOTHER", "/index.html");
    applyTypeSpecificSettings(*html, nullptr);
    EXPECT_EQ(html->valueForKey("shouldRunCacheBuster"), Value(false));
}

TEST_F(FileEntries, ImageStateTravelsOnlyForTheKindsThatKeepIt) {
    ManagedObject* gif = model.addItem(*project, "LPFileGIF", "/a.gif");
    gif->setValueForKey("currentSize", Value(500));
    // All three members are offered to the GIF, but only "opt" may come out again; the other two
    // are not written for this kind.
    Dict entry{{"oIPL", true}, {"q", 50}, {"opt", true}};
    applyTypeSpecificSettings(*gif, &entry);
    Dict written = filesystemItemConfigFileRepresentation(*gif);
    EXPECT_FALSE(written.count("oIPL"));
    EXPECT_FALSE(written.count("q"));
    EXPECT_EQ(written.at("opt"), Value(true));
    // The size set on the object is written under the short key "iS", never under its attribute
    // name.
    EXPECT_EQ(written.at("iS"), Value(500));
    EXPECT_FALSE(written.count("currentSize"));

    ManagedObject* jpg = model.addItem(*project, "LPFileJPG", "/b.jpg");
    jpg->setValueForKey("optimized", Value(true));
    // Without an entry the optimized state is reset to false, even though the item held true
    // before the call.
    applyTypeSpecificSettings(*jpg, nullptr);
    EXPECT_EQ(jpg->valueForKey("optimized"), Value(false));
}

}  // namespace
}  // namespace pelorin
