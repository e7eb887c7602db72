// The small pure rules the brokers share: literal conversion, reserved
// delimiters, the skip list, group names and hook predicates.
#include <gtest/gtest.h>

#include "brokers/AgentCollectionsBroker.h"
#include "brokers/AgentFilesBroker.h"
#include "brokers/AgentGroupsBroker.h"
#include "brokers/AgentSettingsBroker.h"
#include "brokers/AgentSettingsError.h"
#include "platform/PredicateFormat.h"

namespace pelorin {
namespace {

using T = AgentSettingValueType;
using V = AgentSettingValue;

// A missing expected value means the literal cannot be read as that type. Blanks around booleans
// and integers are ignored, while text keeps them, so " hi " comes back with both spaces. The
// twenty-digit number is beyond 64 bits and must give no value instead of a wrapped one. The words
// for infinity and not-a-number are refused although common parsers accept them.
TEST(AgentSettingsBrokerCoerce, ConvertsLiteralsByType) {
    struct Case {
        const char* literal;
        T type;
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
    // The literal goes into the failure message because EXPECT_EQ carries on with the next row,
    // and two bare values would not tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(AgentSettingsBroker::coerce(c.literal, c.type), c.expected) << c.literal;
}

// One ":::" in an entry is accepted, as in "A:::1", but a second one is not, and neither is ",,,".
// In the third row both entries offend and the earlier one is returned, so the order of the input
// decides which entry is named.
TEST(AgentSettingsBrokerDelimiters, FindsTheFirstOffendingEntry) {
    struct Case {
        std::vector<std::string> entries;
        std::optional<std::string> expected;
    } cases[] = {
        {{"A:::1", "plain"}, std::nullopt},
        {{"ok", "A:::1:::2"}, std::string("A:::1:::2")},
        {{"x,,,y", "A:::1:::2"}, std::string("x,,,y")},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AgentSettingsBroker::entryWithReservedDelimiter(c.entries), c.expected);
}

// An empty list must leave no trace: the second argument is empty here, so no sentence about wrong
// types appears. The names arrive as b, a and are printed as a, b, which keeps the message
// independent of the caller's order.
TEST(AgentSettingsErrorMessage, ListsEachNonEmptyListSorted) {
    AgentSettingsError e = AgentSettingsError::patchRefused({"b", "a"}, {}, {"c"});
    EXPECT_EQ(e.errorDescription(), "Nothing was changed. No such setting: a, b. Cannot be set through this API: c.");
    EXPECT_EQ(e.httpStatus(), 422);
}

// Only entries that name the type expected are called a wrong type; a
// refusal for another reason says that reason first.
TEST(AgentSettingsErrorMessage, OnlyTypeProblemsAreCalledWrongTypes) {
    // An entry counts as a type problem only if it contains " (expected ". The last row mixes all
    // kinds: the entry about "a,b" has a parenthesis but not that marker, so it leads the message
    // as a reason, sorted before "name cannot be empty" and parted from it by a semicolon.
    struct Case {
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
        // The code stays the same whichever sentence leads the message, so a client can branch on
        // it without reading the text.
        AgentSettingsError e = AgentSettingsError::patchRefused(c.unknown, c.mistyped, {});
        EXPECT_EQ(e.errorDescription(), c.message);
        EXPECT_EQ(e.code(), "patchRefused");
    }
}

// A missing stored value stands for a list not written yet. Entries are trimmed, empty ones
// dropped and ASCII letters lowered, while the Ö keeps its case. A folder already listed is not
// added twice, and removing "/vendor" from "a, b,,\t/vendor " leaves a and b.
TEST(AgentFilesBrokerSkipList, RevisesTheStoredList) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> folders;
        bool skipped;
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

// Trimming has to cover Unicode spaces as well as ASCII ones. Matching ignores case and treats an
// accented letter as equal to the plain letter followed by a combining accent, though their bytes
// differ.
TEST(AgentGroupsBrokerNames, TrimAndMatchIgnoringCaseOnly) {
    EXPECT_EQ(AgentGroupsBroker::trimmed(" \t Clients \n"), "Clients");
    EXPECT_EQ(AgentGroupsBroker::trimmed("\xE2\x80\x83Work\xC2\xA0"), "Work");  // em space, no-break space
    EXPECT_TRUE(AgentGroupsBroker::namesMatch("Clients", "cLIENTS"));
    EXPECT_TRUE(AgentGroupsBroker::namesMatch("Caf\xC3\xA9", "CAFE\xCC\x81"));  // composed and decomposed
    EXPECT_FALSE(AgentGroupsBroker::namesMatch("Cafe", "Caf\xC3\xA9"));        // accents count
}

// An extension may be given with or without its dot: "scss" and ".css" both become a suffix with
// one dot. Extensions are alternatives, so they are joined by Or, and the excluded text is negated
// and joined to them by And. The predicates are compared through their printed form.
TEST(AgentCollectionsBrokerPredicates, CompileTheMatchingLists) {
    EXPECT_EQ(predicateFormat(AgentCollectionsBroker::hookPredicate({"scss", ".css"}, {}, {"vendor"})),
              predicateFormat(Predicate::andPredicate(
                  {Predicate::orPredicate({Predicate::comparison("inputFullPath", PredicateOperator::EndsWith,
                                                                 Value(".scss"), PredicateCaseInsensitive),
                                           Predicate::comparison("inputFullPath", PredicateOperator::EndsWith,
                                                                 Value(".css"), PredicateCaseInsensitive)}),
                   Predicate::notPredicate(Predicate::comparison("inputFullPath", PredicateOperator::Contains,
                                                                 Value("vendor"), PredicateCaseInsensitive))})));
    // The closing and opening quotes are part of the searched text, so a result with one dot or
    // three would not match: an extension that already starts with a dot gets no other.
    std::string dots = predicateFormat(AgentCollectionsBroker::hookPredicate({"..ts"}, {}, {}));
    EXPECT_NE(dots.find("\"..ts\""), std::string::npos) << dots;
    // With no condition at all there is nothing to build a predicate from, and this is reported as
    // an error.
    EXPECT_THROW(AgentCollectionsBroker::hookPredicate({}, {}, {}), AgentSettingsError);
}

// A row with a refusal must throw with that text somewhere in its message; a row with null must
// yield a predicate and leave the unrelated fields behind.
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
        // The call takes fields out of the map it is given, so it works on copies of the constant
        // row.
        AgentSettingValueMap values = c.values;
        std::map<std::string, std::string> literals = c.literals;
        if (c.refusal) {
            try {
                AgentCollectionsBroker::applyHookMatchingFields(values, literals, nullptr);
                // Reached only when nothing was thrown; without it a request that should be
                // refused but is accepted would pass unnoticed.
                ADD_FAILURE() << c.refusal;
            } catch (const AgentSettingsError& e) {
                EXPECT_NE(e.errorDescription().find(c.refusal), std::string::npos) << e.errorDescription();
            }
        } else {
            std::optional<Predicate> p = AgentCollectionsBroker::applyHookMatchingFields(values, literals, nullptr);
            // ASSERT leaves the test here if there is no predicate, before the next line
            // dereferences it.
            ASSERT_TRUE(p.has_value());
            EXPECT_EQ(p->kind(), Predicate::Kind::And);
            EXPECT_EQ(values.size(), 1u);  // "name" is left for the row
        }
    }
}

}  // namespace
}  // namespace pelorin
