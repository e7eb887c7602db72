#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "ui/kit/ProjectIconImage.h"

namespace pelorin {
namespace {

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    return count;
}

// The chooser's list and the drawings agree, each drawing draws something,
// and the plain picture is offered but never given to a new project (which
// takes one of the first 25 at random).
TEST(ProjectIconImageTest, TheOfferedIconsAreExactlyOurDrawingsAndEachDrawsSomething) {
    const std::vector<std::string> offered = ProjectIconImage::offeredNames();
    std::set<std::string> drawings;
    for (const auto& entry : std::filesystem::directory_iterator(resourcesDirectory() / "icons" / "project"))
        if (entry.path().extension() == ".svg") drawings.insert(entry.path().stem().string());
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), drawings);
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()).size(), offered.size()) << "a name twice";

    const auto plain = std::find(offered.begin(), offered.end(), ProjectIconImage::plainName);
    ASSERT_NE(plain, offered.end());
    EXPECT_GE(plain - offered.begin(), 25);

    for (const std::string& name : offered) {
        SCOPED_TRACE(name);
        const QImage stencil = ProjectIconImage::named(name).stencil({24, 24}, Qt::black, 1);
        ASSERT_FALSE(stencil.isNull());
        // More than a dot, less than a filled square.
        const int opaque = opaquePixels(stencil);
        EXPECT_GT(opaque, 24);
        EXPECT_LT(opaque, 24 * 24 / 2 + 60);
    }
}

TEST(ProjectIconImageTest, OnlyPlainNamesLeadToADrawing) {
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"rocket", true}, {"brackets_gray", true}, {"", false}, {"no-such-icon", false},
        {"../project/rocket", false}, {"/img/logo.png", false}, {"../chevron-button", false}, {"rocket.svg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!ProjectIconImage::named(c.name).isNull(), c.found);
    }
}

// A disc takes the colour given (light and dark tints differ), and a name
// without a drawing shows the plain picture.
TEST(ProjectIconImageTest, ADiscTakesItsColourAndFallsBackToThePlainPicture) {
    const QImage light = ProjectIconImage::disc("rocket", 64, QColor(0, 100, 220));
    const QImage dark = ProjectIconImage::disc("rocket", 64, QColor(90, 170, 255));
    ASSERT_EQ(light.size(), QSize(128, 128));
    EXPECT_NE(light, dark);
    EXPECT_EQ(ProjectIconImage::disc("no-such-icon", 64, Qt::blue), ProjectIconImage::disc("brackets_gray", 64, Qt::blue));
    EXPECT_NE(ProjectIconImage::disc("rocket", 64, Qt::blue), ProjectIconImage::disc("brackets_gray", 64, Qt::blue));
}

}  // namespace
}  // namespace pelorin
