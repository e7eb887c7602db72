// The drop rules of the prepend and append tables over real model objects.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "ui/inspectors/options/ScriptLinkRules.h"

namespace pelorin {
namespace {

// Gives each test its own in-memory context, so files and links of one test are not seen by
// another. The helpers return plain pointers to objects inserted into that context; the tests do
// not delete them.
class ScriptLinkRulesTest : public ::testing::Test {
protected:
    void SetUp() override { context_ = ObjectContext::makeInMemory(projectObjectModel()); }
    LPFile* js(const std::string& name) {
        auto* f = context_->insert<LPFileJS>();
        f->setInputFilename(name);
        f->setInputAbbreviatedPath("/js/" + name);
        f->setFileType(LPFileTypeJavaScript);
        return f;
    }
    // Setting both ends makes the link appear in imports() of `base` and importedBy() of `linked`,
    // the two directions the rules read. `byHand` becomes the flag that decides whether a link
    // table row may move.
    LPImportLink* link(LPFile* base, LPFile* linked, int type, bool byHand) {
        auto* l = context_->insert<LPImportLink>();
        l->setType(std::int64_t{type});
        l->setCreatedInApp(byHand);
        l->setBaseFile(base);
        l->setLinkedFile(linked);
        return l;
    }
    std::unique_ptr<ObjectContext> context_;
};

TEST_F(ScriptLinkRulesTest, HoveringAllowsOnlyNewJavaScriptFilesAndLinksMadeByHand) {
    LPFile* a = js("a.js");
    LPFile* b = js("b.js");
    LPFile* appended = js("c.js");
    LPFile* fromStatement = js("d.js");
    // The kind rule reads the file type, not the class, so the type has to be set here as well.
    auto* css = context_->insert<LPFileCSS>();
    css->setFileType(LPFileTypeCSS);
    link(a, appended, 1, true);
    link(a, fromStatement, 0, false);
    using S = ScriptLinkDragSource;
    // All cases drop onto `a`. The null file stands for a dragged path that names nothing in the
    // model, where the answer is simply the value passed in.
    struct Case {
        const char* name;
        S source;
        LPFile* dropped;
        bool allowed;
    } cases[] = {
        {"a new script", S::filesList, b, true},
        {"a stylesheet", S::filesList, css, false},
        {"the file itself", S::filesList, a, false},
        {"a file it already appends, onto prepends", S::filesList, appended, false},
        {"a folder or a file of no project", S::filesList, nullptr, true},
        {"moving a link made by hand", S::linkTable, appended, true},
        {"moving a link from a statement", S::linkTable, fromStatement, false},
        {"from another application", S::other, b, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting value is the opposite of what the interesting cases expect: a move made by
        // hand passes only if the rule itself turns false into true, and a refused addition only
        // if it turns true into false.
        const bool start = c.source != S::linkTable;  // a move starts invalid, an addition valid
        EXPECT_EQ(scriptLinkDropAllowed(c.source, a, c.dropped, c.source == S::linkTable ? false : start), c.allowed);
    }
}

// A CoffeeScript file takes CoffeeScript and JavaScript files, a literate
// one only literate ones, a JavaScript file only JavaScript files.
TEST_F(ScriptLinkRulesTest, EachKindOfScriptTakesItsOwnKindsOfFile) {
    // Overrides the JavaScript type that js() sets, so the outcome depends on the type alone; the
    // names and paths play no part.
    auto ofKind = [&](const std::string& name, std::int64_t type) {
        LPFile* f = js(name);
        f->setFileType(fileTypeFromBits(type));
        return f;
    };
    // The trace below prints these in decimal: 0x20 shows as 32, 0x40 as 64 and 0x40000 as 262144,
    // so a failure for CoffeeScript taking JavaScript reads "32 takes 64".
    constexpr std::int64_t js_ = 0x40, coffee = 0x20, literate = 0x40000;
    struct Case {
        std::int64_t selected;
        std::int64_t dropped;
        bool taken;
    } cases[] = {
        {coffee, coffee, true},     {coffee, js_, true},      {coffee, literate, false},
        {literate, literate, true}, {literate, js_, false},   {literate, coffee, false},
        {js_, js_, true},           {js_, coffee, false},     {js_, literate, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + " takes " + std::to_string(c.dropped));
        // Each case makes a fresh pair, s1 with d1, s2 with d2 and so on, so neither the same-file
        // rule nor an existing link can cause a refusal; only the kinds differ.
        LPFile* selected = ofKind("s" + std::to_string(++n), c.selected);
        LPFile* dropped = ofKind("d" + std::to_string(n), c.dropped);
        EXPECT_EQ(scriptLinkDropAllowed(ScriptLinkDragSource::filesList, selected, dropped, true), c.taken);
    }
}

TEST_F(ScriptLinkRulesTest, ConflictsNameLoopsAndOutputsOfOtherFiles) {
    LPFile* a = js("a.js");
    LPFile* b = js("b.js");
    LPFile* c = js("c.js");
    // With no links yet there is nothing to object to, which shows that the conflicts below come
    // from the links added next.
    EXPECT_FALSE(scriptLinkConflict(a, b));

    // b prepends c, c prepends a: linking b into a would loop through c.
    link(b, c, 0, true);
    link(c, a, 0, true);
    // collectImports(b) finds c and then a, so a counts as imported. The only file importing a
    // directly is c, not b, so the general message is kept.
    EXPECT_EQ(scriptLinkConflict(a, b),
              "\"a.js\" cannot import \"b.js\" because \"b.js\" imports a file which already imports \"a.js\". If "
              "your proposed link were established, an infinite loop would be created when the files are processed.");

    // c takes in a directly: the two would import each other.
    const std::optional<std::string> mutual = scriptLinkConflict(a, c);
    // Stops the test here when there is no message, since the next line dereferences it.
    ASSERT_TRUE(mutual);
    // The link from c to a now matches in the importedBy() loop, and its wording replaces the one
    // about a proposed link.
    EXPECT_NE(mutual->find(". If the two files imported each other, an infinite loop"), std::string::npos);

    LPFile* output = js("min.js");
    static_cast<LPFile*>(output)->setCreatedByFile(b);
    // b, which creates min.js, is named in place of the selected file. No link joins a.js and
    // min.js, so the loop checks leave this message standing.
    EXPECT_EQ(scriptLinkConflict(a, output),
              "The file you're dragging, \"min.js\", is created when \"b.js\" is processed. It cannot be imported into "
              "other files.");
}

// From a the walk adds b, then a through b's link, and stops because b is already in the set.
// Hence a is in its own result. The two links have different types, and both are followed.
TEST_F(ScriptLinkRulesTest, CollectingImportsEndsOnLoops) {
    LPFile* a = js("a.js");
    LPFile* b = js("b.js");
    link(a, b, 0, true);
    link(b, a, 2, false);
    std::set<const LPFile*> found;
    collectImports(a, found);
    EXPECT_EQ(found, (std::set<const LPFile*>{a, b}));
}

// Mixed case in the folder name must still be recognized, while js("own.js") has the path
// "/js/own.js" and is followed.
TEST_F(ScriptLinkRulesTest, SyntaxCheckingAndMoveIndexes) {
    LPFile* lib = js("x.js");
    lib->setInputAbbreviatedPath("/Node_Modules/x/x.js");
    EXPECT_FALSE(scriptLinkFollowsForSyntaxChecking(lib));
    EXPECT_TRUE(scriptLinkFollowsForSyntaxChecking(js("own.js")));

    // Row 0 dropped at 3 in its own table gets 2. Row 2 dropped at 2 stays 2, since only a row
    // strictly above the drop shifts it. Row 0 of another table dropped at 5 gets 5, because
    // nothing leaves the target table.
    struct Case {
        std::size_t dropRow;
        bool sameTable;
        std::optional<std::size_t> dragged;
        std::size_t index;
    } cases[] = {{3, true, 0, 2}, {0, true, 0, 0}, {2, true, 2, 2}, {0, false, 1, 0}, {5, false, 0, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(scriptLinkMoveIndex(c.dropRow, c.sameTable, c.dragged), c.index) << c.dropRow << " " << c.sameTable;
    }
}

}  // namespace
}  // namespace pelorin
