/*
 * Checks the naming of dropped pictures as a table of paths, and the icon button's preview on a
 * real widget. The fixture starts a controller, adds a project and writes one real picture and one
 * text file into its folder, so that the button has to read the file to tell them apart. The
 * button's methods are called directly with URLs; no Qt drag event is sent.
 */
#include "ui/projects/ProjectIconDrop.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "ui/projects/ProjectIconButton.h"

namespace pelorin {
namespace {

TEST(ProjectIconDropTest, OnlyTheFoldersOwnPathIsTakenOffThePicturesPath) {
    struct Case {
        const char* root;
        const char* picture;
        // No value means the picture has to be refused.
        std::optional<std::string> name;
    };
    // The second row has a trailing slash on the root, which must not swallow the slash that
    // starts the name.
    const std::vector<Case> cases = {
        {"/home/a/site", "/home/a/site/img/logo.png", "/img/logo.png"},
        {"/home/a/site/", "/home/a/site/logo.png", "/logo.png"},
        // The folder's path again further down stays.
        {"/home/a/site", "/home/a/site/home/a/site/x.png", "/home/a/site/x.png"},
        // Exact comparison: other capitals, a sibling with the same start,
        // the folder itself, and pictures elsewhere are outside.
        {"/home/a/site", "/home/a/Site/logo.png", std::nullopt},
        {"/home/a/site", "/home/a/site2/logo.png", std::nullopt},
        {"/home/a/site", "/home/a/site", std::nullopt},
        {"/home/a/site", "/home/a/site/", std::nullopt},
        {"/home/a/site", "/tmp/logo.png", std::nullopt},
        {"", "/logo.png", std::nullopt},
        {"/", "/logo.png", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectIconDrop::iconName(c.root, c.picture), c.name) << c.root << " " << c.picture;
}

class ProjectIconButtonTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        // A fatal failure here keeps the test body from running, so no test goes on without a main
        // context.
        ASSERT_NE(controller_->contexts().mainContext(), nullptr);
        project_ = addProject("site");
        root_ = project_->rootFolder()->inputFullPath().value_or("");
        std::filesystem::create_directories(root_ + "/img");
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(root_ + "/img/logo.png")));
        std::filesystem::create_directories(root_ + "/notes");
        FILE* f = fopen((root_ + "/notes/a.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("not a picture", f);
        fclose(f);
        // Dragging is off in a new button, so without this the preview test would be refused at
        // the first check.
        button_.setCanAcceptDrag(true);
    }
    static QList<QUrl> urls(const std::string& path) { return {QUrl::fromLocalFile(QString::fromStdString(path))}; }

    LPProject* project_ = nullptr;
    std::string root_;
    ProjectIconButton button_;
};

// What the window's drop handler gets is tested through the window; the
// button itself refuses drags from other applications, files that are no
// pictures, and anything once switched off, before any preview.
TEST_F(ProjectIconButtonTest, ForeignDragsNonPicturesAndASwitchedOffButtonAreRefusedBeforeAPreview) {
    const std::string picture = root_ + "/img/logo.png";
    // The picture is readable and the button switched on, so the foreign origin alone causes this
    // refusal.
    EXPECT_FALSE(button_.dragEntered(urls(picture), false));
    EXPECT_FALSE(button_.dragEntered(urls(root_ + "/notes/a.txt"), true));
    EXPECT_FALSE(button_.isPreviewing());
    button_.setCanAcceptDrag(false);
    EXPECT_FALSE(button_.dragEntered(urls(picture), true));
    EXPECT_FALSE(button_.isPreviewing());
}

TEST_F(ProjectIconButtonTest, LeavingRestoresTheIconShownBefore) {
    QPixmap before(4, 4);
    before.fill(Qt::blue);
    button_.setIcon(QIcon(before));
    // Copies of a QIcon share their cache key, so an equal key shows that the very same icon came
    // back and not just a similar one.
    const qint64 shown = button_.icon().cacheKey();
    ASSERT_TRUE(button_.dragEntered(urls(root_ + "/img/logo.png"), true));
    // Without this the last check would pass even if no preview had been set.
    EXPECT_NE(button_.icon().cacheKey(), shown);
    button_.dragExited();
    EXPECT_EQ(button_.icon().cacheKey(), shown);
}

}  // namespace
}  // namespace pelorin
