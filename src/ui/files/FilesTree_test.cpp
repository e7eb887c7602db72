/*
 * Checks how a files tree comes out of a folder's snapshot: which rows each scope and search text
 * leave, how siblings are ordered, and how nodes are found again by identity. A test inserts
 * folders and files below root_ in an in-memory context, then build() captures that folder and
 * makes the tree from the capture. paths() and names() flatten the tree into display names, so
 * that an expected result reads as a plain list.
 */
#include "ui/files/FilesTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {
namespace {

// A small project folder in an in-memory context of the project model.
class FilesTreeTest : public ::testing::Test {
  protected:
    // Folders are made from the outside in: place() derives the new path from the parent's, so the
    // parent needs its own path first.
    LPFolder* folder(LPFolder* parent, const std::string& name) {
        auto* f = context_->insert<LPFolder>();
        place(f, parent, name);
        f->setFileType(LPFileTypeFolder);
        return f;
    }
    // A type of nullopt is passed on as it is, which makes a file without a type.
    template <class T = LPFileOTHER>
    T* file(LPFolder* parent, const std::string& name, std::optional<LPFileType> type) {
        auto* f = context_->insert<T>();
        place(f, parent, name);
        f->setFileType(type);
        return f;
    }
    // With the root at "/p", "css" gets "/p/css" and "main.scss" inside it "/p/css/main.scss". The
    // path is written once, as text, and a parent without a path counts as an empty one.
    void place(LPFilesystemItem* item, LPFolder* parent, const std::string& name) {
        item->setInputFilename(name);
        item->setInputFullPath(parent->inputFullPath().value_or("") + "/" + name);
        item->setParentItem(parent);
    }
    // The folder is captured anew on each call, so two calls give two separate trees of the same
    // items.
    std::shared_ptr<const FilesTree> build(FilesScope scope, const std::optional<std::string>& search = std::nullopt,
                                           FilesSortingStyle style = FilesSortingStyle::byName) {
        return FilesTree::build(*FilesSnapshot::capture(root_), scope, search, style);
    }
    static std::vector<std::string> names(const std::vector<std::unique_ptr<FilesTreeNode>>& nodes) {
        std::vector<std::string> out;
        out.reserve(nodes.size());
        for (const auto& n : nodes) out.push_back(n->displayName);
        return out;
    }
    // Every node as "path/of/names", depth first.
    static std::vector<std::string> paths(const FilesTree& tree) {
        std::vector<std::string> out;
        // A std::function, because the lambda has to call itself by name. The prefix grows by one
        // folder per level, and a node is pushed before its children, so "css" comes directly
        // before "css/logo.png".
        std::function<void(const std::vector<std::unique_ptr<FilesTreeNode>>&, const std::string&)> walk =
            [&](const auto& nodes, const std::string& prefix) {
                for (const auto& n : nodes) {
                    out.push_back(prefix + n->displayName);
                    walk(n->children, prefix + n->displayName + "/");
                }
            };
        walk(tree.rootNodes(), "");
        return out;
    }

    // Members are initialised in the order they are declared: context_ has to stay above root_,
    // whose initialiser inserts into it.
    std::unique_ptr<ObjectContext> context_ = ObjectContext::makeInMemory(projectObjectModel());
    LPFolder* root_ = [this] {
        auto* r = context_->insert<LPFolder>();
        r->setInputFullPath("/p");
        return r;
    }();
};

// A narrower scope keeps a folder for what lies below it, so "empty" is listed where all files
// show and nowhere else. The same holds for "untyped", which has no type a narrower scope could
// match.
TEST_F(FilesTreeTest, ScopesKeepMatchingFilesAndTheFoldersLeadingToThem) {
    LPFolder* css = folder(root_, "css");
    file(css, "main.scss", LPFileTypeSCSS);
    file(css, "logo.png", LPFileTypePNG);
    LPFolder* js = folder(root_, "js");
    file(js, "app.js", LPFileTypeJavaScript);
    folder(root_, "empty");
    file(root_, "index.kit", LPFileTypeKit);
    file(root_, "untyped", std::nullopt);
    file(root_, "icon.svg", LPFileTypeSVG);
    // Its type would put it among the stylesheets; as a shadow item it is in none of the expected
    // lists, not even the one of all files.
    auto* shadow = file(root_, "shadow.scss", LPFileTypeSCSS);
    shadow->setIsShadowItem(true);

    struct Case {
        FilesScope scope;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases{
        {FilesScope::allFiles,
         {"css", "css/logo.png", "css/main.scss", "empty", "icon.svg", "index.kit", "js", "js/app.js",
          "untyped"}},
        {FilesScope::stylesheets, {"css", "css/main.scss"}},
        {FilesScope::scripts, {"js", "js/app.js"}},
        {FilesScope::pages, {"index.kit"}},
        // SVG is not among the image kinds the scope shows.
        {FilesScope::images, {"css", "css/logo.png"}},
        // The search scope without a text, and unknown values, show all.
        {FilesScope::customSearch,
         {"css", "css/logo.png", "css/main.scss", "empty", "icon.svg", "index.kit", "js", "js/app.js",
          "untyped"}},
        {static_cast<FilesScope>(1),
         {"css", "css/logo.png", "css/main.scss", "empty", "icon.svg", "index.kit", "js", "js/app.js",
          "untyped"}},
    };
    // EXPECT_EQ lets the loop go on after a failure, so the printed number is what tells the
    // failing scope.
    for (const Case& c : cases)
        EXPECT_EQ(paths(*build(c.scope)), c.paths) << "scope " << static_cast<int>(c.scope);
}

// Dropping x.js leaves "a" with nothing to lead to, and "b" is empty from the start, so the whole
// branch goes. The lookup by identity has to agree with the rows: a dropped item gives null there
// too.
TEST_F(FilesTreeTest, ScopeWithoutMatchesIsEmptyAtEveryDepth) {
    LPFolder* a = folder(root_, "a");
    LPFolder* b = folder(a, "b");
    auto* x = file(a, "x.js", LPFileTypeJavaScript);
    auto tree = build(FilesScope::stylesheets);
    EXPECT_TRUE(tree->rootNodes().empty());
    // The list's type is spelled out because folders and files are different pointer types, from
    // which no common element type would be deduced.
    for (const LPFilesystemItem* item : std::initializer_list<const LPFilesystemItem*>{a, b, x})
        EXPECT_EQ(tree->node(FilesTreeNode::identityOf(*item)), nullptr);
}

// A folder that matches by its own name does not bring its children along: "img" lists the folder
// alone, while "png" lists it as the way to its two files.
TEST_F(FilesTreeTest, SearchIgnoresCaseAndAccentsAndShowsOnlyMatchingDescendants) {
    LPFolder* img = folder(root_, "img");
    file(img, "a.png", LPFileTypePNG);
    file(img, "b.png", LPFileTypePNG);
    file(root_, "Main.SCSS", LPFileTypeSCSS);
    file(root_, "caf\u00e9.html", LPFileTypeHTML);
    // The same letter written with a combining accent.
    file(root_, "re\u0301sume\u0301.md", LPFileTypeMarkdown);
    // Both "scss" and "MAIN" occur in this name when case is ignored, so those two cases would
    // list it if a search let shadow items through.
    auto* shadow = file(root_, "shadow-main.scss", LPFileTypeSCSS);
    shadow->setIsShadowItem(true);

    struct Case {
        std::string text;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases{
        {"img", {"img"}},
        {"png", {"img", "img/a.png", "img/b.png"}},
        {"scss", {"Main.SCSS"}},
        {"MAIN", {"Main.SCSS"}},
        {"cafe", {"caf\u00e9.html"}},
        {"\u00e9", {"caf\u00e9.html", "re\u0301sume\u0301.md"}},
        {"R\u00c9SUM\u00c9", {"re\u0301sume\u0301.md"}},
        // The text is used as typed: a blank is part of it.
        {" main", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(paths(*build(FilesScope::customSearch, c.text)), c.paths) << c.text;
}

// Sorted by name, folders mix with files and "z-dir" comes last; with folders first it moves to
// the front and the files keep their order. Letters compare without case before case decides,
// hence "A.css", "a.css", "b.css", "C.css". An unknown style, here 7, sorts as by name.
TEST_F(FilesTreeTest, SiblingsSortInTheFileManagersOrder) {
    file(root_, "file10.js", LPFileTypeJavaScript);
    file(root_, "file9.js", LPFileTypeJavaScript);
    file(root_, "C.css", LPFileTypeCSS);
    file(root_, "b.css", LPFileTypeCSS);
    file(root_, "A.css", LPFileTypeCSS);
    folder(root_, "z-dir");
    file(root_, "a.css", LPFileTypeCSS);

    EXPECT_EQ(
        names(build(FilesScope::allFiles)->rootNodes()),
        (std::vector<std::string>{"A.css", "a.css", "b.css", "C.css", "file9.js", "file10.js", "z-dir"}));
    EXPECT_EQ(
        names(build(FilesScope::allFiles, std::nullopt, FilesSortingStyle::foldersFirst)->rootNodes()),
        (std::vector<std::string>{"z-dir", "A.css", "a.css", "b.css", "C.css", "file9.js", "file10.js"}));
    EXPECT_EQ(
        names(build(FilesScope::allFiles, std::nullopt, static_cast<FilesSortingStyle>(7))->rootNodes()),
        names(build(FilesScope::allFiles)->rootNodes()));
}

TEST_F(FilesTreeTest, ListingOrderComparesDigitRunsByValueAndIsTotal) {
    struct Case {
        std::string a, b;
        int sign;
    };
    // "a02" and "a2" have equal digit values yet still get an order, the same from both sides;
    // equal names alone give 0. The last pair has runs of 20 and 21 digits, too large for a 64-bit
    // integer.
    const std::vector<Case> cases{
        {"file9.js", "file10.js", -1},
        {"b.css", "A.css", 1},
        {"b.css", "C.css", -1},
        {"a02", "a2", -1},
        {"a2", "a02", 1},
        {"x", "x", 0},
        {"\u00e9t\u00e9", "ete", 1},
        {"img100", "img99", 1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const Case& c : cases) {
        const int got = compareNamesForListing(c.a, c.b);
        // Just the sign of the result is promised, so it is reduced to -1, 0 or 1: a result of 5
        // gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// The two trees have nodes of their own, but an identity taken from one finds the matching node in
// the other. The ancestors leave out both the node itself and the captured root, so a top-level
// row has none.
TEST_F(FilesTreeTest, RebuildsKeepIdentitiesAndAncestorsAreOutermostFirst) {
    LPFolder* a = folder(root_, "A");
    LPFolder* b = folder(a, "B");
    auto* c = file(b, "c.css", LPFileTypeCSS);
    auto first = build(FilesScope::allFiles);
    auto second = build(FilesScope::allFiles);
    ASSERT_EQ(paths(*first), paths(*second));
    const FilesTreeNode* node = second->node(FilesTreeNode::identityOf(*c));
    ASSERT_NE(node, nullptr);
    EXPECT_NE(first->node(node->identity), nullptr);
    EXPECT_EQ(node->itemID, c->objectID());
    std::vector<std::string> ancestors;
    for (const FilesTreeNode* n : second->ancestors(*node)) ancestors.push_back(n->displayName);
    EXPECT_EQ(ancestors, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(second->ancestors(*second->rootNodes().front()).empty());
    // Shadow items are keyed apart from the file at the same path.
    c->setIsShadowItem(true);
    EXPECT_EQ(FilesTreeNode::identityOf(*c), "shadow:/p/A/B/c.css");
}

// Capturing a null folder still has to give a snapshot, as the result is dereferenced at once, and
// the build gives a tree without rows instead of a null pointer.
TEST_F(FilesTreeTest, NoFolderGivesAnEmptyTree) {
    auto tree = FilesTree::build(*FilesSnapshot::capture(nullptr), FilesScope::allFiles, std::nullopt,
                                 FilesSortingStyle::byName);
    EXPECT_TRUE(tree->rootNodes().empty());
}

}  // namespace
}  // namespace pelorin
