// The small pure rules the brokers share: literal conversion, reserved
// delimiters, the skip list, group names and hook predicates.
#include <gtest/gtest.h>

#include "agent/answers/AgentCollectionsBroker.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/answers/AgentFilesBroker.h"
#include "agent/answers/AgentGroupsBroker.h"
#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentVerbsBroker.h"
#include "platform/PredicateFormat.h"

namespace pelorin {
namespace {

using T = AgentSettingValueType;
using V = AgentSettingValue;

// Pins which literals each type takes. Blanks around a boolean or an integer are ignored, and so
// is the case of "OFF", while text keeps its blanks: " hi " stays " hi ". A stringList or a date
// cannot come from a literal here, so "a,b" gives nothing, not two entries. The twenty-digit
// integer is beyond 64 bits and has to be refused, not wrapped or cut to the largest value.
TEST(AgentSettingsBrokerCoerce, ConvertsLiteralsByType) {
    struct Case {
        const char* literal;
        T type;
        // Nothing means the literal was refused. That keeps a refusal apart from a real zero: "-0"
        // must give the integer 0, but "" must give nothing. "nan" and the infinities are refused
        // too, although common number parsers accept them.
        std::optional<V> expected;
    } cases[] = {
        {" yes ", T::boolean, V::boolean(true)},
        {"OFF", T::boolean, V::boolean(false)},
        {"maybe", T::boolean, std::nullopt},
        {" 42 ", T::integer, V::integer(42)},
        {"+7", T::integer, V::integer(7)},
        {"-0", T::integer, V::integer(0)},
        {"4.5", T::integer, std::nullopt},
        {"99999999999999999999", T::integer, std::nullopt},
        {"", T::integer, std::nullopt},
        {"2.5", T::decimal, V::decimal(2.5)},
        {"1e3", T::decimal, V::decimal(1000)},
        {"nan", T::decimal, std::nullopt},
        {"inf", T::decimal, std::nullopt},
        {"-infinity", T::decimal, std::nullopt},
        {"2.5x", T::decimal, std::nullopt},
        {" hi ", T::text, V::text(" hi ")},
        {"a,b", T::stringList, std::nullopt},
        {"2020", T::date, std::nullopt},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing row, and the literal
    // shows which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(AgentSettingsBroker::coerce(c.literal, c.type), c.expected) << c.literal;
}

// A single ":::" is allowed in an entry ("A:::1" passes), but a second one is not, and neither is
// ",,,". In the third row both entries offend, and "x,,,y" is the answer because it stands first
// in the list.
TEST(AgentSettingsBrokerDelimiters, FindsTheFirstOffendingEntry) {
    struct Case {
        std::vector<std::string> entries;
        // Nothing means no entry offends, which also holds for an empty list.
        std::optional<std::string> expected;
    } cases[] = {
        {{"A:::1", "plain"}, std::nullopt},
        {{"ok", "A:::1:::2"}, std::string("A:::1:::2")},
        {{"x,,,y", "A:::1:::2"}, std::string("x,,,y")},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AgentSettingsBroker::entryWithReservedDelimiter(c.entries), c.expected);
}

TEST(AgentSettingsErrorMessage, ListsEachNonEmptyListSorted) {
    // The arguments are the unknown names, the problems with values and the names that cannot be
    // set, in that order. "b", "a" comes out as "a, b", and the empty middle list leaves no
    // sentence behind.
    AgentSettingsError e = AgentSettingsError::patchRefused({"b", "a"}, {}, {"c"});
    EXPECT_EQ(e.errorDescription(), "Nothing was changed. No such setting: a, b. Cannot be set through this API: c.");
    EXPECT_EQ(e.httpStatus(), 422);
}

// Only entries that name the type expected are called a wrong type; a
// refusal for another reason says that reason first.
TEST(AgentSettingsErrorMessage, OnlyTypeProblemsAreCalledWrongTypes) {
    // The wording of an entry decides where it goes: one with "(expected ...)" is listed under
    // "Wrong type", any other follows the colon after "Nothing was changed". In the last row "list
    // (...)" and "name cannot be empty" are sorted and joined by a semicolon, then come the
    // unknown "zz" and the wrongly typed "size".
    struct Case {
        // Both kinds of problem arrive mixed in `mistyped`, so changing the words "(expected"
        // where such entries are made would also change how this message sorts them.
        std::vector<std::string> unknown, mistyped;
        const char* message;
    } cases[] = {
        {{}, {"minify=maybe (expected boolean)"}, "Nothing was changed. Wrong type: minify=maybe (expected boolean)."},
        {{}, {"outputFilename needs outputFolder alongside it"},
         "Nothing was changed: outputFilename needs outputFolder alongside it."},
        {{}, {"the build step \"Compile\" is one Pelorin requires and cannot be removed"},
         "Nothing was changed: the build step \"Compile\" is one Pelorin requires and cannot be removed."},
        {{"zz"}, {"name cannot be empty", "size (expected integer)", "list (the entry \"a,b\" contains a reserved delimiter)"},
         "Nothing was changed: list (the entry \"a,b\" contains a reserved delimiter); name cannot be empty. "
         "No such setting: zz. Wrong type: size (expected integer)."},
    };
    for (const Case& c : cases) {
        AgentSettingsError e = AgentSettingsError::patchRefused(c.unknown, c.mistyped, {});
        EXPECT_EQ(e.errorDescription(), c.message);
        // The code stays the same whatever mix of reasons the message gives.
        EXPECT_EQ(e.code(), "patchRefused");
    }
}

// The stored list is one comma-separated string. In the third row it splits into "a", " b", "" and
// a padded "/vendor"; trimming and dropping the blank leaves three entries, and taking out
// "/vendor" leaves "a" and "b". The last row shows that only ASCII letters are lowered: "/Mein"
// becomes "/mein", but the "Ö" stays.
TEST(AgentFilesBrokerSkipList, RevisesTheStoredList) {
    struct Case {
        // Nothing stored counts as an empty list, so the first folder added becomes its only
        // entry.
        std::optional<std::string> stored;
        std::vector<std::string> folders;
        // True adds the folders, false takes them out. Adding "/Vendor" to a list that holds
        // "/vendor" changes nothing, because the lowered names are equal.
        bool skipped;
        // Order matters in this comparison: the stored entries keep their places and a new folder
        // goes to the end.
        std::vector<std::string> expected;
    } cases[] = {
        {std::nullopt, {"/Vendor"}, true, {"/vendor"}},
        {std::string("/vendor"), {"/Vendor"}, true, {"/vendor"}},
        {std::string("a, b,,\t/vendor "), {"/vendor"}, false, {"a", "b"}},
        {std::string("/Mein Ördner"), {"/x"}, true, {"/mein Ördner", "/x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentFilesBroker::revised(c.stored, c.folders, c.skipped), c.expected) << c.stored.value_or("");
}

TEST(AgentGroupsBrokerNames, TrimAndMatchIgnoringCaseOnly) {
    EXPECT_EQ(AgentGroupsBroker::trimmed(" \t Clients \n"), "Clients");
    // Both spaces take several bytes in UTF-8, so a trim that knows only the ASCII blanks would
    // leave them on the name.
    EXPECT_EQ(AgentGroupsBroker::trimmed("\xE2\x80\x83Work\xC2\xA0"), "Work");  // em space, no-break space
    EXPECT_TRUE(AgentGroupsBroker::namesMatch("Clients", "cLIENTS"));
    // The first name ends in the single code point U+00E9, the second in a capital E followed by
    // the combining accent U+0301. Neither folding case alone nor normalising alone makes them
    // equal; it takes both.
    EXPECT_TRUE(AgentGroupsBroker::namesMatch("Caf\xC3\xA9", "CAFE\xCC\x81"));  // composed and decomposed
    EXPECT_FALSE(AgentGroupsBroker::namesMatch("Cafe", "Caf\xC3\xA9"));        // accents count
}

TEST(AgentCollectionsBrokerPredicates, CompileTheMatchingLists) {
    // The extensions are alternatives, joined by "or", and the excluded path is then joined to
    // them by "and not". "scss" gains a dot while ".css" keeps the one it has, and the empty
    // second list adds no condition. Comparing the printed formats checks the nesting and the
    // order of the parts as well.
    EXPECT_EQ(predicateFormat(AgentCollectionsBroker::hookPredicate({"scss", ".css"}, {}, {"vendor"})),
              predicateFormat(Predicate::andPredicate(
                  {Predicate::orPredicate({Predicate::comparison("inputFullPath", PredicateOperator::EndsWith,
                                                                 Value(".scss"), PredicateCaseInsensitive),
                                           Predicate::comparison("inputFullPath", PredicateOperator::EndsWith,
                                                                 Value(".css"), PredicateCaseInsensitive)}),
                   Predicate::notPredicate(Predicate::comparison("inputFullPath", PredicateOperator::Contains,
                                                                 Value("vendor"), PredicateCaseInsensitive))})));
    // An entry that already begins with a dot is left as it is, so both dots of "..ts" must
    // survive.
    std::string dots = predicateFormat(AgentCollectionsBroker::hookPredicate({"..ts"}, {}, {}));
    EXPECT_NE(dots.find("\"..ts\""), std::string::npos) << dots;
    // With no list filled there is nothing to match on, and that is an error, not an empty
    // predicate.
    EXPECT_THROW(AgentCollectionsBroker::hookPredicate({}, {}, {}), AgentSettingsError);
}

// The matching fields come either as typed values or as key=value literals. A list cannot be a
// literal, but a format can, and then it must parse: "inputFullPath == 'x" lacks its closing
// quote. Wrong types are reported together, sorted by name. Entries that are blank do not count,
// so a list of " " and "" is as good as empty.
TEST(AgentCollectionsBrokerPredicates, TakesTheMatchingFieldsOutOfARequest) {
    struct Case {
        AgentSettingValueMap values;
        std::map<std::string, std::string> literals;
        const char* refusal;  // part of the message, or null for success
    } cases[] = {
        {{{"matchExtensions", V::list({"js"})}}, {{"matchExtensions", "js"}}, "is a list and cannot be given as key=value"},
        {{{"pathContains", V::text("x")}, {"matchesFormat", V::list({"a"})}}, {},
         "matchesFormat (expected text), pathContains (expected stringList)"},
        {{{"matchExtensions", V::list({" ", ""})}}, {}, "the matching fields were all empty"},
        {{{"matchExtensions", V::list({"js"})}, {"matchesFormat", V::text("TRUEPREDICATE")}}, {},
         "cannot be combined"},
        {{}, {{"matchesFormat", "inputFullPath == 'x"}}, "could not be read as a predicate"},
        {{{"pathDoesNotContain", V::list({"a", "b"})}, {"name", V::text("kept")}}, {}, nullptr},
    };
    for (const Case& c : cases) {
        // The call removes the fields it uses from its arguments, so each row works on copies of
        // its constant data.
        AgentSettingValueMap values = c.values;
        std::map<std::string, std::string> literals = c.literals;
        if (c.refusal) {
            try {
                AgentCollectionsBroker::applyHookMatchingFields(values, literals, nullptr);
                // Reached only when nothing was thrown; without it, a row that should be refused
                // would pass unnoticed.
                ADD_FAILURE() << c.refusal;
            } catch (const AgentSettingsError& e) {
                // Only a part of the message is looked for, so the words around it may change
                // without breaking the row.
                EXPECT_NE(e.errorDescription().find(c.refusal), std::string::npos) << e.errorDescription();
            }
        } else {
            std::optional<Predicate> p = AgentCollectionsBroker::applyHookMatchingFields(values, literals, nullptr);
            // ASSERT leaves the test here, since the next check dereferences the result.
            ASSERT_TRUE(p.has_value());
            // Two excluded paths must both be absent, so their conditions are joined by "and", not
            // "or".
            EXPECT_EQ(p->kind(), Predicate::Kind::And);
            // The row began with two values; "pathDoesNotContain" was used up and taken out.
            EXPECT_EQ(values.size(), 1u);  // "name" is left for the row
        }
    }
}

// What each refusal of the brokers says: its code, its HTTP status and its
// message, for every case.
struct ErrorCase {
    std::string code;
    int status;
    // Compared as a whole, so any change of wording or punctuation has to be made here too.
    std::string message;
};

TEST(AgentBrokerErrors, CommandErrors) {
    // The code is not always the name of the function that makes the error: buildRefused takes its
    // code from the reason it is given, and notAdded gives "projectNotAdded".
    const std::pair<AgentCommandError, ErrorCase> cases[] = {
        {AgentCommandError::noProjectAtPath("/p"),
         {"noProjectAtPath", 404, "No Pelorin project contains \"/p\". Add the folder as a project first."}},
        {AgentCommandError::noFileAtPath("/p/a"),
         {"noFileAtPath", 404,
          "Pelorin has no record of a file at \"/p/a\". If it was created recently, refresh the project so Pelorin "
          "indexes it."}},
        {AgentCommandError::notAFolder("/f"), {"notAFolder", 404, "\"/f\" is not a folder."}},
        {AgentCommandError::folderNameHoldsSeparator("/a,b"),
         {"folderNameHoldsSeparator", 404,
          "\"/a,b\" cannot be skipped: Pelorin keeps the list of skipped folders as one comma-separated string, so a "
          "folder whose name contains a comma cannot be written into it. Skipping it would silently skip other folders "
          "instead. Rename the folder, or skip a folder above it."}},
        {AgentCommandError::alreadyInAProject("/p"),
         {"alreadyInAProject", 404, "\"/p\" is already part of a Pelorin project or framework."}},
        {AgentCommandError::projectIsBuilding("/p"),
         {"projectIsBuilding", 409, "The project at \"/p\" is being built. Wait for the build to finish, then try again."}},
        {AgentCommandError::buildRefused(AgentBuildRefusal::alreadyBuilding),
         {"alreadyBuilding", 409, "Pelorin is already running a build. Wait for it to finish, then try again."}},
        {AgentCommandError::buildRefused(AgentBuildRefusal::incompleteProject),
         {"incompleteProject", 409,
          "Pelorin could not start a build for this project because some of its settings or paths are missing."}},
        {AgentCommandError::foldersSpanProjects(),
         {"foldersSpanProjects", 404,
          "Those folders are not all in the same project, and the list of folders to skip belongs to one project. "
          "Send them a project at a time."}},
        {AgentCommandError::modelIsIndexing(),
         {"modelIsIndexing", 409, "Pelorin is reading projects from disk right now. Wait for that to finish, then try again."}},
        // The reason is put in as it is, braces and all.
        {AgentCommandError::notAdded("/{0}", "It is {1} a file."),
         {"projectNotAdded", 422, "\"/{0}\" was not added as a project. It is {1} a file."}},
    };
    for (const auto& [error, expected] : cases) {
        // Names the row in a failure report; no code occurs twice in this table.
        SCOPED_TRACE(expected.code);
        EXPECT_EQ(error.code(), expected.code);
        EXPECT_EQ(error.httpStatus(), expected.status);
        EXPECT_EQ(error.errorDescription(), expected.message);
    }
}

TEST(AgentBrokerErrors, SettingsErrors) {
    // An error may share its code with a command error and still have its own text, as
    // noProjectAtPath and modelIsIndexing do. Status 500 is kept for changes that were made but
    // could not be written out. The two dataNotSaved rows pin the full stop: "disk full" gains
    // one, while "done." does not get a second.
    const std::pair<AgentSettingsError, ErrorCase> cases[] = {
        {AgentSettingsError::noProjectAtPath("/p"), {"noProjectAtPath", 404, "No Pelorin project contains \"/p\"."}},
        {AgentSettingsError::unknownLanguage("cobol"),
         {"unknownLanguage", 422,
          "\"cobol\" is not a language Pelorin knows. Ask for the settings schema to see the ones it does."}},
        {AgentSettingsError::languageDefaultsUnavailable("Sass", std::nullopt),
         {"languageDefaultsUnavailable", 404, "This project has no Sass defaults."}},
        {AgentSettingsError::languageDefaultsUnavailable("Custom", std::string("ext")),
         {"languageDefaultsUnavailable", 404, "This project has no Custom defaults for the extension \"ext\"."}},
        {AgentSettingsError::patchRefused({}, {}, {}), {"patchRefused", 422, "Nothing was changed."}},
        {AgentSettingsError::unknownGroup("g"),
         {"unknownGroup", 422,
          "\"g\" is not a group of settings Pelorin knows. Ask for the settings schema to see the ones it does."}},
        {AgentSettingsError::groupUnavailable("Hooks"),
         {"groupUnavailable", 404, "This project has no Hooks settings yet. Refresh it, then try again."}},
        {AgentSettingsError::rowRequired("Presets", "name"),
         {"rowRequired", 422,
          "Presets holds many rows, so \"row\" is required \xE2\x80\x94 give the name of the one to change. Ask for the "
          "settings schema to list them."}},
        {AgentSettingsError::unknownRow("Presets", "x"),
         {"unknownRow", 422, "Presets has no row called \"x\". Ask for the settings schema to list the ones it has."}},
        {AgentSettingsError::settingsUnavailable(),
         {"settingsUnavailable", 404, "That project has no settings yet. Refresh it, then try again."}},
        {AgentSettingsError::fileExtensionRequired(),
         {"fileExtensionRequired", 422,
          "A user-defined language has one set of defaults per file extension, so \"fileExtension\" is required."}},
        {AgentSettingsError::nothingToChange(), {"nothingToChange", 422, "No settings were given to change."}},
        {AgentSettingsError::modelIsIndexing(),
         {"modelIsIndexing", 409,
          "Pelorin is reading projects from disk right now. A settings change made during that is discarded, so "
          "nothing was written. Try again once it has finished."}},
        {AgentSettingsError::configFileNotWritten("/p"),
         {"configFileNotWritten", 500,
          "The change was made, but the configuration file in \"/p\" could not be written (the log says why). Pelorin "
          "keeps the change and tries again until the file is written; until then the file on disk is not read back "
          "over it."}},
        {AgentSettingsError::dataNotSaved("The hook was added", "disk full"),
         {"dataNotSaved", 500,
          "The hook was added, but Pelorin could not save its data file: disk full. It keeps trying; until it "
          "succeeds, the change is lost if Pelorin quits."}},
        {AgentSettingsError::dataNotSaved("Saved", "done."),
         {"dataNotSaved", 500,
          "Saved, but Pelorin could not save its data file: done. It keeps trying; until it succeeds, the change is "
          "lost if Pelorin quits."}},
    };
    for (const auto& [error, expected] : cases) {
        // The message names the row here, because languageDefaultsUnavailable and dataNotSaved
        // each occur twice and their codes would not tell the rows apart.
        SCOPED_TRACE(expected.message);
        EXPECT_EQ(error.code(), expected.code);
        EXPECT_EQ(error.httpStatus(), expected.status);
        EXPECT_EQ(error.errorDescription(), expected.message);
    }
}

TEST(AgentBrokerErrors, VerbErrors) {
    // The paths are given as "/b.css", "/a.css" and must come out sorted, so the message does not
    // depend on the order in which the files were named.
    const std::pair<AgentVerbError, ErrorCase> cases[] = {
        {AgentVerbError::wrongKindOfFile({"/b.css", "/a.css"}, AgentVerbsBroker::imageWanted),
         {"wrongKindOfFile", 422, "This command wants an image. These are not: /a.css, /b.css."}},
        {AgentVerbError::nothingNamed(), {"nothingNamed", 422, "No files were named, so there was nothing to do."}},
        {AgentVerbError::packagesRequired(),
         {"packagesRequired", 422, "Uninstalling needs the packages named: there is no \"npm uninstall\" without arguments."}},
        {AgentVerbError::npmDirectoryUnknown(),
         {"npmDirectoryUnknown", 404,
          "Pelorin could not work out which folder npm should run in for this project. Check that the project holds a "
          "package.json."}},
        {AgentVerbError::serverNotRunning(),
         {"serverNotRunning", 409,
          "Pelorin's Preview Server is not running, so there is no address to open. Check the Server popover in "
          "Pelorin."}},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(expected.code);
        EXPECT_EQ(error.code(), expected.code);
        EXPECT_EQ(error.httpStatus(), expected.status);
        EXPECT_EQ(error.errorDescription(), expected.message);
    }
}

}  // namespace
}  // namespace pelorin
