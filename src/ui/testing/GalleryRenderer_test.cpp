// The control gallery as its users make it: pelorin-ui-harness --gallery,
// its picture and its map of cells read back.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "ui/testing/GalleryTesting.h"
#include "ui/testing/HarnessTesting.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/Palette.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built harness to its end as a separate process, under the offscreen environment. The
// arguments go through unchanged, and a run may take at most five minutes.
ProcessResult runGallery(const std::vector<std::string>& arguments) {
    ProcessOptions o;
    o.executable = (fs::path(PELORIN_BINARY_DIR) / "bin/pelorin-ui-harness").string();
    o.arguments = arguments;
    std::map<std::string, std::string> environment = testing::offscreenEnvironment();
    o.environment = environment;
    o.timeout = std::chrono::minutes(5);
    return Process::runSync(o);
}

// One run of the harness serves the whole suite. The tests only read the shared picture and map,
// so their order does not matter.
class GalleryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TempFolder("gallery");
        const fs::path png = folder_->path() / "gallery.png";
        // Only the "buttons" group is drawn, so the tests of this fixture can look up only
        // sections of that group.
        result_ = new ProcessResult(runGallery({"--gallery", png.string(), "--sections", "buttons"}));
        image_ = new QImage(QString::fromStdString(png.string()));
        // The map is expected beside the picture, under the same base name with the extension
        // json.
        map_ = new json(testing::readJson(folder_->path() / "gallery.json"));
    }
    static void TearDownTestSuite() {
        delete map_;
        delete image_;
        delete result_;
        delete folder_;
    }

    void SetUp() override {
        // The exit status is checked first so that a failed run reports the harness's own error
        // output and not just a missing picture. A failed assertion here also keeps the test body
        // from running on empty data.
        ASSERT_EQ(result_->terminationStatus, 0) << result_->standardError;
        ASSERT_FALSE(image_->isNull());
        ASSERT_TRUE(map_->is_object());
    }

    // Where the item of `section` in `state` was drawn.
    static QRect cell(const std::string& section, const std::string& state, bool dark) {
        return testing::galleryCell(*map_, section, state, dark);
    }
    static QImage picture(const std::string& section, const std::string& state, bool dark) {
        // For an item that is not in the map, galleryCell records a failure and returns a null
        // rectangle, and QImage::copy then gives the whole picture. The test has failed by then,
        // whatever the comparison says.
        return image_->copy(cell(section, state, dark));
    }
    // The colour at (x, y) of the item's control.
    static QRgb at(const std::string& section, const std::string& state, bool dark, int x, int y) {
        // x and y are picture pixels counted from the control's top left corner, so the offsets
        // used below depend on the control's size and on the scale of the picture.
        const QRect r = cell(section, state, dark);
        return image_->pixel(r.x() + x, r.y() + y);
    }
    // Looks for one pixel of exactly this colour. Antialiased edge pixels are blends and do not
    // match, so text is found only if some stroke covers a pixel completely.
    static bool shows(const std::string& section, const std::string& state, bool dark, const QColor& color) {
        const QImage p = picture(section, state, dark);
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x)
                if (p.pixel(x, y) == color.rgb()) return true;
        }
        return false;
    }

    static inline testing::TempFolder* folder_ = nullptr;
    static inline ProcessResult* result_ = nullptr;
    static inline QImage* image_ = nullptr;
    static inline json* map_ = nullptr;
};

TEST_F(GalleryTest, StatesThatLookDifferentAreDrawnDifferently) {
    struct Pair {
        const char* section;
        const char* a;
        const char* b;
    } pairs[] = {
        {"Lock button", "lock open", "lock closed"},
        {"Pill button", "pill", "pill pressed"},
        {"Link button", "link", "link disabled"},
        {"Server button", "not running", "starting"},
        {"Server button", "starting", "running"},
        {"Server button", "not running", "running"},
        {"Shield check box", "on", "mixed"},
        {"Command button", "off", "on"},
        {"Copy to clipboard button", "copy", "copied"},
    };
    for (bool dark : {false, true}) {
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(std::string(pair.section) + ": " + pair.a + " / " + pair.b + (dark ? " (dark)" : ""));
            // QImage compares the size and the pixels, so a single differing pixel is enough to
            // pass.
            EXPECT_NE(picture(pair.section, pair.a, dark), picture(pair.section, pair.b, dark));
        }
    }
}

TEST_F(GalleryTest, ControlsAreDrawnInThePalettesColoursLightAndDark) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The expected colours come from the same call that drawHalf uses, so a changed palette
        // value needs no change here.
        const Palette p = Palette::build({.useDarkMode = dark});
        // The half's background.
        const QRect first = cell("Shape layers", "plus", dark);
        // The point 40 pixels left of and above the control has to fall on bare page, clear of
        // titles and captions. Other margins or spacing in drawHalf can move it onto text.
        EXPECT_EQ(image_->pixel(first.x() - 40, first.y() - 40), p.appBackgroundColor.rgb());
        // The server's circle, at its centre, in each state, and pressed.
        struct Server {
            const char* state;
            QColor centre;
        } servers[] = {
            {"not running", p.statusRedFillColor},          {"starting", p.statusYellowFillColor},
            {"running", p.statusGreenFillColor},            {"not running pressed", p.statusRedStrokeColor},
            {"starting pressed", p.statusYellowStrokeColor}, {"running pressed", p.statusGreenStrokeColor},
        };
        for (const Server& s : servers) EXPECT_EQ(at("Server button", s.state, dark, 14, 8), s.centre.rgb()) << s.state;
        // The pill, left of its title.
        EXPECT_EQ(at("Pill button", "pill", dark, 12, 11), p.statusPurpleFillColor.rgb());
        // The offset is the same as in the line above, so the two checks differ only by the
        // pressed state's shading.
        EXPECT_EQ(at("Pill button", "pill pressed", dark, 12, 11), Palette::shaded(p.statusPurpleFillColor, 0.1).rgb());
        // The shield's fill, clear of the check.
        EXPECT_EQ(at("Shield check box", "off", dark, 10, 7), p.controlBackgroundColor.rgb());
        EXPECT_EQ(at("Shield check box", "on", dark, 10, 7), p.accentColor.rgb());
        // Outside the main window, a checked shield has the same fill as an unchecked one.
        EXPECT_EQ(at("Shield check box", "on not main window", dark, 10, 7), p.controlBackgroundColor.rgb());
        // The link's text.
        EXPECT_TRUE(shows("Link button", "link", dark, p.linkTextColor));
        // The disabled link is checked both ways: the link colour must be gone, and the paler
        // label colour must be present.
        EXPECT_FALSE(shows("Link button", "link disabled", dark, p.linkTextColor));
        EXPECT_TRUE(shows("Link button", "link disabled", dark, p.quaternaryLabelColor));
        EXPECT_TRUE(shows("Link button", "link not main window", dark, p.primaryLabelColor));
    }
}

// One bad name spoils the whole list, although "buttons" by itself is valid. This matches
// sectionsNamed, which returns nothing as soon as it meets an unknown name.
TEST(GalleryCommandLineTest, AnUnknownGroupOfSectionsIsABadCommandLine) {
    testing::TempFolder folder("gallery");
    const ProcessResult r =
        runGallery({"--gallery", (folder.path() / "g.png").string(), "--sections", "buttons,widgets"});
    EXPECT_EQ(r.terminationStatus, 2) << r.standardError;
    // The command line has to be refused before any picture is written.
    EXPECT_FALSE(fs::exists(folder.path() / "g.png"));
}

}  // namespace
}  // namespace pelorin
