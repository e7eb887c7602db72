// Quick look in the real window, driven by pelorin-ui-harness: the space bar
// in the files list opens the preview that suits the selected file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QString>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "ui/testing/HarnessTesting.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kHarness = testing::harnessProgram();

// Runs the harness on a script over the fixture folder; what it wrote goes
// to out/ beside the script.
ProcessResult runHarness(const fs::path& folder, const fs::path& fixture, const json& script) {
    // The script and out/ lie beside the fixture folder, not in it, so they do not turn up among
    // the project's files. The stream closes at the end of this statement, before the harness
    // reads the script.
    std::ofstream(folder / "script.json") << script.dump(2);
    ProcessOptions o;
    o.executable = kHarness.string();
    o.arguments = {"--fixture", fixture.string(), (folder / "script.json").string(), (folder / "out").string()};
    o.environment = testing::offscreenEnvironment();
    o.timeout = std::chrono::minutes(8);
    return Process::runSync(o);
}

// Covers both kinds of preview in one run. Space is pressed once, on the stylesheet; the second
// window opens because the selection moves to index.html while a preview is showing, with no
// further key.
TEST(QuickLookWindow, TheSpaceBarPreviewsSourceAndOtherFilesInTheirWindows) {
    testing::TempFolder folder{"quick-look-window"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site / "css");
    std::ofstream(site / "css/site.scss") << "$x: 1px;\n.a { width: $x; }\n";
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    // The project "." is the fixture folder itself, so it is listed under that folder's name,
    // which is why the steps select "site".
    const json script{{"projects", {"."}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"select", {{"control", "filesOutlineView"}, {"items", {"site.scss"}}}}},
                        {{"keys", {{"control", "filesOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "SourcePreviewPanel"}}}},
                        {{"tree", "source.json"}},
                        {{"select", {{"control", "filesOutlineView"}, {"items", {"index.html"}}}}},
                        {{"wait", {{"visible", "filePreviewWindow"}}}},
                        {{"tree", "plain.json"}},
                        // Ctrl+W closes it, as it closes the other windows.
                        {{"keys", {{"control", "filePreviewWindow"}, {"key", "W"}, {"modifiers", {"ctrl"}}}}},
                        {{"wait", {{"hidden", "filePreviewWindow"}}}}}}};
    const ProcessResult r = runHarness(folder.path(), site, script);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const auto tree = [&](const char* name) { return testing::readJson(folder.path() / "out" / name); };
    const json source = tree("source.json");
    EXPECT_EQ(testing::widgetNamed(source, "titleLabel").value("text", ""), "site.scss");
    // A selection change while the source preview is open moves it to the
    // other kind of window: one preview window at a time.
    const json plain = tree("plain.json");
    // The defaults are the opposite of the expected values, so a missing "visible" field cannot
    // pass for a hidden panel or a shown window.
    EXPECT_FALSE(testing::widgetNamed(plain, "SourcePreviewPanel").value("visible", true));
    EXPECT_TRUE(testing::widgetNamed(plain, "filePreviewWindow").value("visible", false));
    EXPECT_EQ(testing::widgetNamed(plain, "previewTitle").value("text", ""), "index.html");
}

// In the projects list, the sidebar's or the popover's, the space bar
// previews the current project's folder.
TEST(QuickLookWindow, TheSpaceBarInTheProjectsListsPreviewsTheProjectsFolder) {
    // Neither list needs a file selected here: the site has one page, but the title expected below
    // is that of the folder.
    testing::TempFolder folder{"quick-look-projects"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    // The preview opened from the sidebar is closed and waited for before the popover opens, so
    // the second wait for filePreviewWindow cannot be met by the first preview. The final W
    // carries no modifier, unlike the Ctrl+W of the test above, and goes to the popover's list,
    // which has to disappear.
    const json script{{"projects", {"."}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"keys", {{"control", "projectsOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "filePreviewWindow"}}}},
                        {{"tree", "sidebar.json"}},
                        {{"keys", {{"control", "filePreviewWindow"}, {"key", "Escape"}}}},
                        {{"wait", {{"hidden", "filePreviewWindow"}}}},
                        {{"click", "projectTitleButton"}},
                        {{"wait", {{"visible", "projectsPopoverOutlineView"}}}},
                        {{"keys", {{"control", "projectsPopoverOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "filePreviewWindow"}}}},
                        {{"tree", "popover.json"}},
                        {{"keys", {{"control", "projectsPopoverOutlineView"}, {"key", "W"}}}},
                        {{"wait", {{"hidden", "projectsPopoverOutlineView"}}}}}}};
    const ProcessResult r = runHarness(folder.path(), site, script);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    // Both trees must show the same preview, whichever list had the focus. The file name in each
    // message tells which of the two failed.
    for (const char* name : {"sidebar.json", "popover.json"}) {
        const json preview = testing::widgetNamed(testing::readJson(folder.path() / "out" / name), "filePreviewWindow");
        EXPECT_TRUE(preview.value("visible", false)) << name;
        EXPECT_EQ(testing::widgetNamed(preview, "previewTitle").value("text", ""), "site") << name;
    }
}

// Checks the drawn sizes and the process's peak memory together, since a picture scaled down only
// after being drawn in full would pass the size checks alone.
TEST(QuickLookWindow, AnSvgThatDeclaresAHugeSizeIsDrawnAtTheSizeShown) {
    testing::TempFolder folder{"quick-look-svg"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site / "img");
    // 120 bytes that ask for 20000 x 20000 pixels (1.6 GB drawn as declared).
    std::ofstream(site / "img/bomb.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" "
                                             "height=\"20000\"><rect width=\"9\" height=\"9\"/></svg>";
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    // Both image waits come before the memory step, so the peak is read after the thumbnail and
    // the preview have been drawn. Being a peak, it also covers a large buffer that was freed in
    // the meantime.
    const json script{{"projects", {"."}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"select", {{"files", {"img/bomb.svg"}}}}},
                        {{"wait", {{"control", "imageThumbnailView"}, {"image", true}}}},
                        {{"keys", {{"control", "filesOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "filePreviewWindow"}}}},
                        {{"wait", {{"control", "previewImage"}, {"image", true}}}},
                        {{"memory", "memory.json"}},
                        {{"tree", "shown.json"}}}}};
    const ProcessResult r = runHarness(folder.path(), site, script);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const json shown = testing::readJson(folder.path() / "out/shown.json");
    const json thumbnail = testing::widgetNamed(shown, "imageThumbnailView").value("image", json::array());
    // The image is given as a pair of width and height. This check is fatal because the lines
    // below index into it.
    ASSERT_EQ(thumbnail.size(), 2u);
    // These limits are upper bounds, not exact sizes, so the layout may change within them. The
    // equality after it holds because the declared size is square.
    EXPECT_LE(thumbnail[0].get<int>(), 1000);
    EXPECT_EQ(thumbnail[0], thumbnail[1]);
    const json preview = testing::widgetNamed(shown, "filePreviewWindow");
    const json picture = testing::widgetNamed(preview, "previewImage").value("image", json::array());
    ASSERT_EQ(picture.size(), 2u);
    EXPECT_LE(picture[0].get<int>(), 2000);
    // The size the file declares is still what the window tells.
    EXPECT_EQ(testing::widgetNamed(preview, "previewImageSize").value("text", ""), "20000 × 20000");
    // Neither drew the picture at the size it declares.
    const json memory = testing::readJson(folder.path() / "out/memory.json");
    // The limit is 2^30 bytes, about 1.07 GB. A single drawing at the declared size takes 20000 x
    // 20000 x 4 = 1.6 GB and would exceed it.
    EXPECT_LT(memory.value("peakResidentBytes", std::int64_t{0}), std::int64_t{1} << 30) << memory.dump();
    // A missing figure reads as 0 and would pass the limit above, so it has to be more than zero
    // as well.
    EXPECT_GT(memory.value("peakResidentBytes", std::int64_t{0}), 0) << memory.dump();
}

// Two frames, red then blue: the inspector and the preview window show the
// first.
TEST(QuickLookWindow, AnAnimatedWebpShowsItsFirstFrame) {
    testing::TempFolder folder{"quick-look-webp"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site / "img");
    // The picture comes from the test data folder fixed at build time. The copy needs site/img to
    // exist already and throws if the source cannot be read, which fails the test before the
    // harness starts.
    fs::copy_file(fs::path(PELORIN_TESTDATA_DIR) / "ui/images/animated.webp", site / "img/anim.webp");
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    // The waits for an image in both widgets matter: a window can be visible before its picture is
    // there, and the tree would then be written without a size.
    const json script{{"projects", {"."}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"select", {{"files", {"img/anim.webp"}}}}},
                        {{"wait", {{"control", "imageThumbnailView"}, {"image", true}}}},
                        {{"keys", {{"control", "filesOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "filePreviewWindow"}}}},
                        {{"wait", {{"control", "previewImage"}, {"image", true}}}},
                        {{"tree", "shown.json"}}}}};
    const ProcessResult r = runHarness(folder.path(), site, script);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const json shown = testing::readJson(folder.path() / "out/shown.json");
    // The inspector's thumbnail has the picture's own 40 x 30 pixels, so a picture this small is
    // not scaled up.
    EXPECT_EQ(testing::widgetNamed(shown, "imageThumbnailView").value("image", json::array()),
              json::array({40, 30}));
    const json preview = testing::widgetNamed(shown, "filePreviewWindow");
    EXPECT_EQ(testing::widgetNamed(preview, "previewImage").value("image", json::array()),
              json::array({40, 30}));
    EXPECT_EQ(testing::widgetNamed(preview, "previewImageSize").value("text", ""), "40 × 30");
}

// Two limits apply one after the other: the preview reads just the head of the file, then shortens
// a line that is still too long. The notice has to mention both.
TEST(QuickLookWindow, AHugeOneLineFileShowsABoundedHeadAndSaysSo) {
    testing::TempFolder folder{"quick-look-text"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site);
    {
        // A minified script on one line, far over what the preview reads.
        std::ofstream out(site / "vendor.js", std::ios::binary);
        // Writes 500,000 times 6 bytes, 3,000,000 in all, without a line break, which gives the "3
        // MB" of the notice. The enclosing block closes the stream, so the file is complete before
        // the harness opens it.
        for (int i = 0; i < 500'000; ++i) out << "a=b+1;";
    }
    // The notice is waited for separately from the panel, so the tree is not written before the
    // text has been loaded and found too long.
    const json script{{"projects", {"."}},
                      {"steps",
                       {{{"wait", "idle"}},
                        {{"select", {{"project", "site"}}}},
                        {{"wait", "idle"}},
                        {{"select", {{"files", {"vendor.js"}}}}},
                        {{"keys", {{"control", "filesOutlineView"}, {"key", "Space"}}}},
                        {{"wait", {{"visible", "SourcePreviewPanel"}}}},
                        {{"wait", {{"visible", "truncationNoticeLabel"}}}},
                        {{"tree", "shown.json"}}}}};
    const ProcessResult r = runHarness(folder.path(), site, script);
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    // The labels are looked up inside this panel, so widgets with the same names elsewhere in the
    // window do not count.
    const json panel = testing::widgetNamed(testing::readJson(folder.path() / "out/shown.json"), "SourcePreviewPanel");
    EXPECT_EQ(testing::widgetNamed(panel, "titleLabel").value("text", ""), "vendor.js");
    const std::string note = testing::widgetNamed(panel, "truncationNoticeLabel").value("text", "");
    // The check looks for parts of the notice, so the wording around them may change. The first
    // part is about the file, the second about the line.
    EXPECT_NE(note.find("Only the first 400 KB of this 3 MB file are shown."), std::string::npos) << note;
    EXPECT_NE(note.find("cut short"), std::string::npos) << note;
    const QString text = QString::fromStdString(testing::widgetNamed(panel, "textView").value("text", ""));
    // The expected text is the first 10,000 characters and an ellipsis. The repeated string is
    // 60,000 long, more than enough to cut from. As 10,000 is 1,666 times 6 plus 4, the text ends
    // within a repetition, on "a=b+", right before the ellipsis.
    EXPECT_EQ(text, QString("a=b+1;").repeated(10'000).left(10'000) + QChar(0x2026));
}

}  // namespace
}  // namespace pelorin
