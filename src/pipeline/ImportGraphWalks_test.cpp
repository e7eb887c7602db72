// The import-graph walks on small graphs built in an in-memory store.
#include "pipeline/ImportGraphWalks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/SmallStack.h"

namespace pelorin {
namespace {

// A graph described as text: files by name, links as "a > b" (imports),
// "a < b" (a prepends b), "a + b" (a appends b); "a ~< b" is a quiet
// prepend. Files named in `ignored` have output action 1.
struct GraphSpec {
    // The last file name in a link may be "?", which build turns into a link with no linked file.
    std::vector<std::string> links;
    // The default initialisers let a table row stop early. The members are filled by position, so
    // a row that needs only `outside` passes empty braces for the two lists before it.
    std::vector<std::string> ignored = {};
    std::vector<std::string> inFramework = {};
    // Files found at "/p/site/../outside/<name>", outside every project.
    std::vector<std::string> outside = {};
};

class ImportWalks : public ::testing::Test {
  protected:
    // gtest runs this before each test, and the table tests call it again for every row. Each call
    // replaces the store and both projects but leaves files_ alone, so a caller that repeats it
    // must also clear files_.
    void SetUp() override {
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        context_->setNotificationCenter(&center_);
        project_ = makeProject(context_->insert<LPProject>(), "/p/site");
        framework_ = makeProject(context_->insert<LPFramework>(), "/p/kit");
    }

    // Sets the relation from both ends, project to root folder and root folder to project, and
    // returns its argument so that inserting and preparing a project fit in one expression.
    LPProject* makeProject(LPProject* project, const std::string& path) {
        auto* root = context_->insert<LPProjectRootFolder>();
        root->setInputFullPath(path);
        project->setRootFolder(root);
        root->setParentProject(project);
        return project;
    }

    // Creates a file at its first mention and returns the same object afterwards, so "a > b" and
    // "b > c" share one b. A new file belongs to the site project with output action 0; build
    // changes that later for the names its lists hold. The abbreviated path, "/a" for "a", is what
    // the failure messages quote.
    LPFile* file(const std::string& name) {
        auto found = files_.find(name);
        if (found != files_.end()) return found->second;
        auto* f = context_->insert<LPFileJS>();
        f->setInputFilename(name);
        f->setInputAbbreviatedPath("/" + name);
        f->setInputFullPath("/p/site/" + name);
        f->setOutputAction(0);
        f->setParentProject(project_);
        files_[name] = f;
        return f;
    }

    // Cuts each link at its first two spaces. In "main ~< a" these are at 4 and 7, which gives
    // from "main", op "~<" and to "a". A link therefore needs exactly one space on each side of
    // its operator.
    void build(const GraphSpec& spec) {
        for (const std::string& text : spec.links) {
            const std::size_t space = text.find(' ');
            const std::size_t second = text.find(' ', space + 1);
            const std::string from = text.substr(0, space);
            const std::string op = text.substr(space + 1, second - space - 1);
            const std::string to = text.substr(second + 1);
            auto* link = context_->insert<LPImportLink>();
            link->setBaseFile(file(from));
            // With "?" the linked file stays unset while the raw path still reads "missing.js",
            // the state of an import whose target was not found.
            if (to != "?") link->setLinkedFile(file(to));
            link->setRawImportPathInBaseFile(to == "?" ? "missing.js" : to);
            // The last character picks the type, so a leading "~" does not disturb it: 0 is a
            // prepend, 1 an append and 2 an import.
            link->setType(op.back() == '<' ? 0 : op.back() == '+' ? 1 : 2);
            if (op.front() == '~') link->setFollowForSyntaxChecking(false);
        }
        // The overrides come after the links because file() gives every new file the default
        // action, project and path. A name that no link mentions is created here.
        for (const std::string& name : spec.ignored) file(name)->setOutputAction(1);
        for (const std::string& name : spec.inFramework) file(name)->setParentProject(framework_);
        for (const std::string& name : spec.outside)
            file(name)->setInputFullPath("/p/site/../outside/" + name);
        // Runs once all links and overrides are set, so the walks start with no edits of this
        // graph pending.
        context_->processPendingChanges();
    }

    // Sorts the names so that a test does not depend on the order of the walk. Duplicates are
    // kept, so a file reported twice would fail the comparison.
    std::vector<std::string> names(const std::vector<LPFile*>& files) {
        std::vector<std::string> out;
        out.reserve(files.size());
        for (LPFile* f : files) out.push_back(*f->inputFilename());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before context_ and so destroyed after it, since the context is given this object's
    // address.
    NotificationCenter center_;
    std::unique_ptr<ObjectContext> context_;
    LPProject* project_ = nullptr;
    LPProject* framework_ = nullptr;
    // The pointers belong to the current context_ and are stale once SetUp has replaced it.
    std::map<std::string, LPFile*> files_;
};

TEST_F(ImportWalks, FilesToRebuildFollowTheImportedByRelation) {
    struct Case {
        const char* name;
        GraphSpec graph;
        std::string changed;
        std::vector<std::string> rebuilt;  // sorted
        std::size_t loops;
    };
    // Each row starts at the changed file and follows links backwards. In the second row c
    // changes, b imports it but has output action 1, so b is left out while its importer a is
    // still found. In the loop row the walk from a reaches b and then a again, so a itself is
    // listed and one loop is counted.
    const std::vector<Case> cases = {
        {"chain", {{"a > b", "b > c"}}, "c", {"a", "b"}, 0},
        {"ignored partial is passed through", {{"a > b", "b > c"}, {"b"}}, "c", {"a"}, 0},
        {"framework file is passed through", {{"a > b", "b > c"}, {}, {"b"}}, "c", {"a"}, 0},
        {"two importers of one partial", {{"a > b", "d > b", "b > c"}}, "c", {"a", "b", "d"}, 0},
        {"diamond", {{"a > b", "a > c", "b > d", "c > d"}}, "d", {"a", "b", "c"}, 0},
        {"loop of two", {{"a > b", "b > a"}}, "a", {"a", "b"}, 1},
        {"nothing imports it", {{"a > b"}}, "a", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each row keeps the links of one graph out of the next. files_ has to
        // be emptied before build, or file() would hand out objects of the discarded store.
        SetUp();
        files_.clear();
        build(c.graph);
        ImportGraphWalks::Importers found = ImportGraphWalks::filesThatImport(file(c.changed));
        EXPECT_EQ(names(found.files), c.rebuilt);
        EXPECT_EQ(found.loops.size(), c.loops);
    }
}

TEST_F(ImportWalks, ALoopIsDescribedLinkByLink) {
    build({{"a > b", "b > a"}});
    ImportGraphWalks::Importers found = ImportGraphWalks::filesThatImport(file("a"));
    // A fatal check, because the next line indexes the first loop.
    ASSERT_EQ(found.loops.size(), 1u);
    // The text follows the walk from the changed file: first the link by which b imports a, then
    // the one that leads back to a.
    EXPECT_EQ(found.loops[0], "Infinite import loop:\n\"b\" imports \"a\"\n\"a\" imports \"b\"\n");
}

TEST_F(ImportWalks, ConcatenationOrder) {
    struct Case {
        const char* name;
        GraphSpec graph;
        std::string start;
        std::vector<std::string> order;
        // Runs parallel to `order`: entry k tells whether syntax errors of file k should be shown.
        std::vector<bool> presented;
    };
    // Prepends come before their file and appends after it, at every level. For "main < a", "main
    // + b", "a < c" the result is c, a, main, b. A file reached by two routes is joined twice, as
    // d is in the last row. In the quiet row c is hidden although its own link is not quiet,
    // because the link above it is.
    const std::vector<Case> cases = {
        {"prepend, append, nested prepend",
         {{"main < a", "main + b", "a < c"}},
         "main",
         {"c", "a", "main", "b"},
         {true, true, true, true}},
        {"prepends keep statement order",
         {{"main < a", "main < b"}},
         "main",
         {"a", "b", "main"},
         {true, true, true}},
        {"appends of an appended file follow it",
         {{"main + a", "a + b", "main + c"}},
         "main",
         {"main", "a", "b", "c"},
         {true, true, true, true}},
        {"an import adds nothing", {{"main > a", "main + b"}}, "main", {"main", "b"}, {true, true}},
        {"a quiet prepend hides its whole sub-chain",
         {{"main ~< a", "a < c", "main + b"}},
         "main",
         {"c", "a", "main", "b"},
         {false, false, true, true}},
        {"a quiet prepend of a single file", {{"main ~< a"}}, "main", {"a", "main"}, {false, true}},
        {"no links", {{"other > main"}}, "main", {"main"}, {true}},
        {"diamond of appends joins the shared file twice",
         {{"main + a", "main + b", "a + d", "b + d"}},
         "main",
         {"main", "a", "d", "b", "d"},
         {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        files_.clear();
        build(c.graph);
        // The result is compared unsorted, since the order is what is tested.
        std::vector<ConcatenationLink> chain = ImportGraphWalks::orderedFilesForConcatenation(file(c.start));
        std::vector<std::string> order;
        std::vector<bool> presented;
        for (const ConcatenationLink& l : chain) {
            order.push_back(*l.file->inputFilename());
            presented.push_back(l.shouldPresentSyntaxErrors);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(presented, c.presented);
    }
}

TEST_F(ImportWalks, ConcatenationFailures) {
    struct Case {
        const char* name;
        GraphSpec graph;
        std::string start;
        std::string message;
    };
    // A loop message lists links from the one that closes the loop back to the start, with nothing
    // between them. In the last row that is c appends b, b appends c, a imports b: an import adds
    // no file to the output, yet the walk still goes below it. The outside row names lib, which
    // holds the offending link, and not the starting file.
    const std::vector<Case> cases = {
        {"missing linked file",
         {{"main + ?"}},
         "main",
         "The file \"/main\" attempts to append a file that cannot be found: \"missing.js\""},
        {"prepend loop",
         {{"a < b", "b < a"}},
         "a",
         "There is an infinite import loop involving this file:\n\"/b\" prepends \"/a\"\"/a\" prepends "
         "\"/b\""},
        {"a prepend outside the project",
         {{"main < lib", "lib < far"}, {}, {}, {"far"}},
         "main",
         "The file \"/lib\" attempts to prepend a file that lies outside the project and its frameworks: "
         "\"far\" "
         "(at \"/p/site/../outside/far\"). Pelorin joins no file from outside them."},
        {"loop below an import still fails",
         {{"a > b", "b + c", "c + b"}},
         "a",
         "There is an infinite import loop involving this file:\n\"/c\" appends \"/b\"\"/b\" appends "
         "\"/c\"\"/a\" "
         "imports \"/b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        files_.clear();
        build(c.graph);
        try {
            ImportGraphWalks::orderedFilesForConcatenation(file(c.start));
            // Reached only when the walk returns normally; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ImportWalkError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ImportWalks, EnabledFrameworkFolders) {
    auto* enabled = context_->insert<LPProjectFrameworkLink>();
    enabled->setProject(project_);
    // The cast holds because SetUp inserted this object as an LPFramework and only stored it as an
    // LPProject pointer. setEnabled is not called on this link, so the test also relies on a new
    // link counting as enabled.
    enabled->setFramework(static_cast<LPFramework*>(framework_));
    LPProject* other = makeProject(context_->insert<LPFramework>(), "/p/other");
    auto* disabled = context_->insert<LPProjectFrameworkLink>();
    disabled->setProject(project_);
    disabled->setFramework(static_cast<LPFramework*>(other));
    disabled->setEnabled(false);
    EXPECT_EQ(ImportGraphWalks::activeFrameworkPaths(project_), std::vector<std::string>{"/p/kit"});
}

TEST_F(ImportWalks, LongChainsAreWalkedWithoutExhaustingTheStack) {
    constexpr int length = 10000;
    GraphSpec imports, appends;
    // Both chains go into one store; the prefixes "i" and "a" keep them apart. Each has 10000
    // links and 10001 files, so a walk that recursed once per link would go 10000 calls deep.
    for (int k = 0; k < length; ++k) {
        imports.links.push_back("i" + std::to_string(k) + " > i" + std::to_string(k + 1));
        appends.links.push_back("a" + std::to_string(k) + " + a" + std::to_string(k + 1));
    }
    build(imports);
    build(appends);
    testing::runOnSmallStack([&] {
        const ImportGraphWalks::Importers found = ImportGraphWalks::filesThatImport(file("i" + std::to_string(length)));
        // The walk starts at the far end, i10000, and every one of the 10000 files before it
        // imports it directly or indirectly.
        EXPECT_EQ(found.files.size(), static_cast<std::size_t>(length));
        EXPECT_TRUE(found.loops.empty());
        const std::vector<ConcatenationLink> chain = ImportGraphWalks::orderedFilesForConcatenation(file("a0"));
        ASSERT_EQ(chain.size(), static_cast<std::size_t>(length + 1));
        // Samples positions 0, 2500, 5000, 7500 and 10000; the size check above makes the last
        // index valid.
        for (int k = 0; k <= length; k += 2500) EXPECT_EQ(*chain[k].file->inputFilename(), "a" + std::to_string(k));
    });
}

}  // namespace
}  // namespace pelorin
