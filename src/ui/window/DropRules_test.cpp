/*
 * Runs DropRules against real files in a temporary folder, because its answers depend on what
 * exists on disk. The fixture lays out the folders before a test, and drag builds the mime data
 * from paths relative to them; the tables pair what is dragged with the expected answer. The
 * descriptor test needs no files and stands outside the fixture.
 */
#include "ui/window/DropRules.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// site/ (index.html, css/ (a.css)), Site/ (b.html), other/
class DropRulesTest : public ::testing::Test {
protected:
    // site and Site are meant as two folders, which takes a file system that tells case apart.
    // Nothing named "gone" is made, so the cases can use it as a missing path.
    void SetUp() override {
        fs::create_directories(root() / "site/css");
        fs::create_directories(root() / "Site");
        fs::create_directories(root() / "other");
        std::ofstream(root() / "site/index.html") << "<p>\n";
        std::ofstream(root() / "site/css/a.css") << "a{}\n";
        std::ofstream(root() / "Site/b.html") << "<p>\n";
    }
    fs::path root() const { return folder_.path(); }
    // A slash at the end of `relative` survives, which the "site/" case depends on.
    std::string at(const std::string& relative) const { return (root() / relative).string(); }

    // A drag as a file manager makes it: a "text/uri-list" of local files.
    std::unique_ptr<QMimeData> drag(const std::vector<std::string>& relatives) const {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& r : relatives) urls << QUrl::fromLocalFile(QString::fromStdString(at(r)));
        data->setUrls(urls);
        return data;
    }

    testing::TempFolder folder_{"drop-rules"};
};

TEST_F(DropRulesTest, TheOverlayNamesTheFolderOrCountsTheFolders) {
    struct Case {
        std::vector<std::string> dragged;
        bool accepted;
        QString descriptor;
        bool plural;
    };
    // Two files are refused where one is accepted, since with several paths only folders count.
    // plural follows the number of paths, not of folders, hence "1 Folder" with plural set. A
    // missing path is not counted: three paths with one gone give "2 Folders".
    const Case cases[] = {
        {{"site"}, true, "site", false},
        {{"site/"}, true, "site", false},
        {{"site/css/a.css"}, true, "css", false},
        {{"gone"}, false, "", false},
        {{}, false, "", false},
        {{"site/index.html", "Site/b.html"}, false, "", false},
        {{"site", "site/index.html"}, true, "1 Folder", true},
        {{"site", "Site", "gone"}, true, "2 Folders", true},
    };
    for (const Case& c : cases) {
        // front must not be called on an empty list, so that case gets a label of its own.
        SCOPED_TRACE(c.dragged.empty() ? std::string("nothing") : c.dragged.front());
        const DropRules::Feedback f = DropRules::feedbackForDrag(*drag(c.dragged), false);
        EXPECT_EQ(f.accepted, c.accepted);
        // A refused drag leaves the descriptor null, which QString compares as equal to an empty
        // one.
        EXPECT_EQ(f.descriptor, c.descriptor);
        EXPECT_EQ(f.plural, c.plural);
    }
    // A drag that began inside the application adds nothing.
    EXPECT_FALSE(DropRules::feedbackForDrag(*drag({"site"}), true).accepted);
    // Text that is not a list of files.
    QMimeData text;
    // Plain text sets no URL list, so the drag is refused although the folder it names exists.
    text.setText(QString::fromStdString(at("site")));
    EXPECT_FALSE(DropRules::feedbackForDrag(text, false).accepted);
}

TEST_F(DropRulesTest, ADropAddsTheInnermostFoldersOnceComparingPathsExactly) {
    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::vector<std::string> added;
    };
    // The expected lists are sorted, as the result comes out of a std::set: "other" stands before
    // "site" although it was dragged after it, and "Site" before "site" because capitals sort
    // first.
    const Case cases[] = {
        {"a file adds its folder", {"site/index.html"}, {"site"}},
        {"a folder and its subfolder add the subfolder", {"site", "site/css"}, {"site/css"}},
        {"a file and its folder add the folder once", {"site/index.html", "site"}, {"site"}},
        {"a file in a subfolder wins over the outer folder", {"site", "site/css/a.css"}, {"site/css"}},
        {"siblings both", {"site", "other"}, {"other", "site"}},
        {"names differing in case are different folders", {"site", "Site/b.html"}, {"Site", "site"}},
        {"what is gone is skipped", {"gone", "other"}, {"other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        // foldersToAdd returns whole paths, so the expected names get the root in front too.
        for (const std::string& r : c.added) expected.push_back(at(r));
        EXPECT_EQ(DropRules::foldersToAdd(*drag(c.dropped)), expected);
    }
}

TEST(DropRulesDescriptorTest, OneNameIsQuotedAndCutAfterThirtyOneCharacters) {
    const QString thirty(30, 'a');
    const QString thirtyOne = thirty + "b";
    struct Case {
        QString given;
        bool plural;
        QString shown;
    };
    // Thirty characters come back whole, thirty-one are all kept but get the ellipsis, and
    // thirty-five lose their last four.
    const Case cases[] = {
        {"site", false, "\"site\""},
        {thirty, false, "\"" + thirty + "\""},
        {thirtyOne, false, "\"" + thirtyOne + "…\""},
        {thirtyOne + "cdef", false, "\"" + thirtyOne + "…\""},
        // Characters, not bytes or UTF-16 units: 30 emoji stay whole.
        {QString::fromUtf8("\U0001F600").repeated(30), false,
         "\"" + QString::fromUtf8("\U0001F600").repeated(30) + "\""},
        {"2 Folders", true, "2 Folders"},
        {QString(), false, "\"Null\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(DropRules::shownDescriptor(c.given, c.plural), c.shown);
    }
}

}  // namespace
}  // namespace pelorin
