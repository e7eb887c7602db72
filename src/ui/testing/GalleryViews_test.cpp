// The views' part of the control gallery, drawn by the program
// (pelorin-ui-harness --gallery … --sections views) and read back.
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

// The drawing is done once for the whole suite and only read by the tests, so the results sit in
// static members that SetUpTestSuite fills and TearDownTestSuite frees. SetUp checks them again
// before each test, and the helpers turn a section, a state and a light or dark choice into a
// rectangle of the one shared picture.
class GalleryViewsTest : public ::testing::Test {
protected:
    // Order matters here: the folder must exist before the harness writes into it, and runSync has
    // to return before the picture and its map are read. Nothing is asserted at this point; a
    // failed run leaves values that SetUp can recognise.
    static void SetUpTestSuite() {
        folder_ = new testing::TempFolder("gallery-views");
        const fs::path png = folder_->path() / "views.png";
        ProcessOptions o;
        o.executable = (fs::path(PELORIN_BINARY_DIR) / "bin/pelorin-ui-harness").string();
        o.arguments = {"--gallery", png.string(), "--sections", "views"};
        auto environment = Process::currentEnvironment();
        environment.erase("DISPLAY");
        environment.erase("WAYLAND_DISPLAY");
        environment["QT_QPA_PLATFORM"] = "offscreen";
        o.environment = environment;
        o.timeout = std::chrono::minutes(5);
        result_ = new ProcessResult(Process::runSync(o));
        // A missing or unreadable picture gives a null QImage rather than an exception, and
        // readJson likewise gives a discarded value, which is not an object.
        image_ = new QImage(QString::fromStdString(png.string()));
        map_ = new json(testing::readJson(folder_->path() / "views.json"));
    }
    static void TearDownTestSuite() {
        delete map_;
        delete image_;
        delete result_;
        delete folder_;
    }
    // A fatal failure here keeps the test's body from running, so the helpers can rely on a loaded
    // picture and a JSON object. The exit status comes first because its message carries the
    // harness's own error output.
    void SetUp() override {
        ASSERT_EQ(result_->terminationStatus, 0) << result_->standardError;
        ASSERT_FALSE(image_->isNull());
        ASSERT_TRUE(map_->is_object());
    }

    static QRect cell(const std::string& section, const std::string& state, bool dark) {
        return testing::galleryCell(*map_, section, state, dark);
    }
    static QImage picture(const std::string& section, const std::string& state, bool dark) {
        return image_->copy(cell(section, state, dark));
    }
    // The colour at (x, y) inside the item's control.
    static QColor at(const std::string& section, const std::string& state, bool dark, int x, int y) {
        const QRect r = cell(section, state, dark);
        return image_->pixelColor(r.x() + x, r.y() + y);
    }
    // Counts exact matches only. rgb() is always fully opaque, so translucent pixels and edge
    // pixels blended by antialiasing are left out.
    static int count(const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour.rgb()) ++n;
        return n;
    }

    static inline testing::TempFolder* folder_ = nullptr;
    static inline ProcessResult* result_ = nullptr;
    static inline QImage* image_ = nullptr;
    static inline json* map_ = nullptr;
};

TEST_F(GalleryViewsTest, StatesDifferWhereTheyShouldAndOnlyThere) {
    struct Pair {
        const char* section;
        const char* a;
        const char* b;
        // True means the second state must leave no trace in the drawing: progress 1.5 has to look
        // like 1, and a progress that is not a number like 0.
        bool same;
    } pairs[] = {
        {"Freestanding image buttons", "normal", "pressed", false},
        {"Freestanding image buttons", "normal", "disabled", false},
        {"Image views", "action: plain", "action: pointer over", false},
        {"Image views", "action: pointer over", "action: pressed", false},
        {"Image views", "action: plain", "action: disabled, pointer over", true},
        {"Glyph buttons", "plus", "plus pressed", false},
        {"Glyph buttons", "plus", "plus disabled", false},
        {"Glyph buttons", "plus", "plus borderless", false},
        {"Glyph buttons", "chevron text", "chevron text pressed", false},
        {"Glyph buttons", "chevron text", "chevron text disabled", false},
        {"Glyph buttons", "chevron text", "chevron, empty title", false},
        {"Close cross", "cross", "cross pressed", false},
        {"Close cross", "cross", "cross disabled", false},
        {"Close cross", "selected row", "selected row, pressed", false},
        {"Close cross", "unfocused selected row", "unfocused selected row, pressed", false},
        {"Add-item button", "add, plus on the left", "add, plus on the right", false},
        {"Add-item button", "add, plus on the left", "add pressed", false},
        {"Add-item button", "add pressed", "add, not main window", true},
        {"Add-item button", "add, plus on the left", "add disabled", false},
        {"Deselecting table and progress bar", "imports", "imports, one selected", false},
        {"Deselecting table and progress bar", "progress 0.25", "progress 0.5", false},
        {"Deselecting table and progress bar", "progress 1", "progress 1.5", true},
        {"Deselecting table and progress bar", "progress 0", "progress not a number", true},
        {"Deselecting table and progress bar", "progress 0", "progress 0.25", false},
    };
    for (bool dark : {false, true}) {
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(std::string(pair.section) + ": " + pair.a + " / " + pair.b + (dark ? " (dark)" : ""));
            const QImage a = picture(pair.section, pair.a, dark);
            const QImage b = picture(pair.section, pair.b, dark);
            // Images of different sizes also compare as unequal, so without this check a pair
            // expected to differ could pass on its size alone.
            ASSERT_EQ(a.size(), b.size());
            EXPECT_EQ(a == b, pair.same);
        }
    }
}

TEST_F(GalleryViewsTest, ViewsAreDrawnInThePalettesColoursLightAndDark) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Built in the test's own process for the same mode, so the expected colours follow the
        // palette instead of being written out here.
        const Palette p = Palette::build({.useDarkMode = dark});
        // Half a bar of accent, then the background.
        const char* bars = "Deselecting table and progress bar";
        // At 0.5 the edge of the fill must lie between x = 30 and x = 90. The full bar is accent
        // at x = 90 too, which shows that the point lies within the bar's length.
        EXPECT_EQ(at(bars, "progress 0.5", dark, 30, 3), p.accentColor);
        EXPECT_EQ(at(bars, "progress 0.5", dark, 90, 3), p.appBackgroundColor);
        EXPECT_EQ(at(bars, "progress 1", dark, 90, 3), p.accentColor);

        // Glyphs in their state's colours.
        EXPECT_GT(count(picture("Freestanding image buttons", "normal", dark), p.freestandingControlStrokeColor), 0);
        EXPECT_GT(count(picture("Freestanding image buttons", "pressed", dark), p.freestandingControlStrokePressedColor),
                  0);
        EXPECT_GT(count(picture("Add-item button", "add, plus on the left", dark), p.accentColor), 0);
        // The table in the test above requires "add pressed" to look the same as this state, so
        // together they keep the accent out of the pressed button as well.
        EXPECT_EQ(count(picture("Add-item button", "add, not main window", dark), p.accentColor), 0);

        // The column pages: a 150-point column on a 200-point page, the
        // 100-point minimum on a 120-point page, and on a 90-point page the
        // column covers the page's whole width.
        struct Page {
            const char* state;
            int columnWidth;
        } pages[] = {{"column page 200 wide", 150}, {"column page 120 wide", 100}, {"column page 90 wide", 90}};
        for (const Page& page : pages) {
            // A strip one pixel high, 14 pixels down. copy() always returns the size asked for and
            // fills what lies beyond the picture with zero pixels, so a width of 1000 serves all
            // three pages.
            const QImage row = picture("Scroll and layout views", page.state, dark).copy(0, 14, 1000, 1);
            // The number of background pixels in the strip is the column's width: 150 of the 200
            // on the widest page, and all 90 on the narrowest.
            EXPECT_EQ(count(row, p.appBackgroundColor), page.columnWidth) << page.state;
        }

        // The top line shows once the content is scrolled down.
        const QImage scrolled = picture("Scroll and layout views", "top line, scrolled 40", dark).copy(0, 0, 100, 1);
        const QImage top = picture("Scroll and layout views", "top line, at the top", dark).copy(0, 0, 100, 1);
        // All 100 pixels of the topmost row must match, so the line has to run unbroken across the
        // strip; at the top not one may.
        EXPECT_EQ(count(scrolled, p.quaternaryLabelColor), 100);
        EXPECT_EQ(count(top, p.quaternaryLabelColor), 0);
    }
}

}  // namespace
}  // namespace pelorin
