/*
 * Runs a table of entries through previewItem against real files in a temporary folder, since the
 * choice depends on what exists on disk. The files are made first, then the table pairs each entry
 * with the whole item it should give, and one loop compares them. Expected items start from the
 * plain item, as the code under test does, so a case states only what differs.
 */
#include "ui/files/FilesListPreviewSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TempFolder.h"

namespace pelorin::testing {
namespace {

TEST(FilesListPreviewSource, ChoosesComparisonSourceOrPlainPreview) {
    TempFolder folder;
    const auto at = [&](const char* name) { return (folder / name).string(); };
    for (const char* name : {"logo.png", "logo-out.png", "logo-out.webp", "photo.jpg", "pic.webp", "pic-out.webp",
                             "pic-out.png", "anim.gif", "anim-out.gif", "notes.txt", "site.scss"}) {
        // One character is enough: the preview choice looks at existence and names, not at
        // content.
        std::ofstream(folder / name) << "x";
    }
    // Exists and is named like an image, so only the check for a directory can rule it out as an
    // output.
    std::filesystem::create_directory(folder / "out-folder.jpg");
    std::filesystem::create_directory(folder / "images");

    using Entry = FilesListPreviewSource::Entry;
    struct Case {
        const char* label;
        Entry entry;
        std::optional<QuickLookItem> expected;
    };
    const auto plain = [&](const char* name) { return QuickLookItem::plain(name, at(name)); };
    const auto comparison = [&](const char* name, std::vector<std::string> outputs) {
        QuickLookItem item = plain(name);
        item.isImageCompareItem = true;
        item.originalImageURL = at(name);
        item.optimizedImageURLs = std::move(outputs);
        return item;
    };
    const auto source = [&](const char* name, std::optional<std::string> grammar) {
        QuickLookItem item = plain(name);
        item.isSourcePreviewItem = true;
        item.sourceGrammar = std::move(grammar);
        return item;
    };
    // Only the last eight characters, the length of logo.png, are replaced; the folder part keeps
    // its case.
    std::string upperCasePath = at("logo.png");
    upperCasePath.replace(upperCasePath.size() - 8, 8, "LOGO.PNG");
    // anim-out.gif exists, so the GIF stays plain because of its type alone. site.css is not
    // created, which does not matter: a stylesheet is not a raster image, so its output is not
    // examined. notes.txt expects a source preview with no grammar name, which is distinct from a
    // plain preview.
    const Case cases[] = {
        {"output is the input, case ignored",
         {"logo.png", at("logo.png"), LPFileTypePNG, upperCasePath, true},
         plain("logo.png")},
        {"output not written yet", {"photo.jpg", at("photo.jpg"), LPFileTypeJPEG, at("missing.jpg"), true},
         plain("photo.jpg")},
        {"output names a folder", {"photo.jpg", at("photo.jpg"), LPFileTypeJPEG, at("out-folder.jpg"), true},
         plain("photo.jpg")},
        {"output with its WebP sibling",
         {"logo.png", at("logo.png"), LPFileTypePNG, at("logo-out.png"), true},
         comparison("logo.png", {at("logo-out.png"), at("logo-out.webp")})},
        {"a WebP output gets no second WebP",
         {"pic.webp", at("pic.webp"), LPFileTypeWebP, at("pic-out.webp"), true},
         comparison("pic.webp", {at("pic-out.webp")})},
        {"a GIF is never compared", {"anim.gif", at("anim.gif"), LPFileTypeGIF, at("anim-out.gif"), true},
         plain("anim.gif")},
        {"plain-text extension", {"notes.txt", at("notes.txt"), LPFileTypeOther, std::nullopt, true},
         source("notes.txt", std::nullopt)},
        {"source grammar", {"site.scss", at("site.scss"), LPFileTypeSCSS, at("site.css"), true},
         source("site.scss", "scss")},
        {"a folder", {"images", at("images"), LPFileTypeFolder, std::nullopt, false}, plain("images")},
        {"no name", {std::nullopt, at("site.scss"), LPFileTypeSCSS, std::nullopt, true}, std::nullopt},
        {"no file type", {"site.scss", at("site.scss"), std::nullopt, std::nullopt, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FilesListPreviewSource::previewItem(c.entry), c.expected);
    }
}

}  // namespace
}  // namespace pelorin::testing
