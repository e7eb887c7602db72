/*
 * Pins which entity classes have which capability and how option names reach the stored
 * attributes. The first test crosses a list of entities with a table of expected adopters,
 * checking refusals as well as matches, and tries to store each requirement of a matching
 * capability. The second covers the two classes that differ, WebP and GIF, and then the refusals
 * for a plain CSS file.
 */
#include "model/FileCapabilities.h"

#include <gtest/gtest.h>

#include "model/ConfigFileTestModel.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {
namespace {

// Builds one object per entity and asks it about all eleven capabilities, so 22 entities give 242
// checks.
TEST(FileCapabilities, AdoptedByTheirKinds) {
    using P = FileCapability;
    struct Case {
        P capability;
        std::vector<const char*> adopters;
    };
    // Written out by class name rather than taken from the masks, so that a change in the language
    // table shows up as a failure here.
    const Case cases[] = {
        {P::SassFile, {"LPFileSASS", "LPFileSCSS"}},
        {P::Autoprefixable, {"LPFileSASS", "LPFileSCSS", "LPFileLESS", "LPFileSTYLUS", "LPFileCSS"}},
        {P::PostCSSable, {"LPFileSASS", "LPFileSCSS", "LPFileLESS", "LPFileSTYLUS", "LPFileCSS"}},
        {P::SourceMappable, {"LPFileSASS", "LPFileSCSS", "LPFileLESS", "LPFileSTYLUS", "LPFileCSS", "LPFileJS",
                             "LPFileTS", "LPFileCOFFEE", "LPFileLITCOFFEE"}},
        {P::Terserable, {"LPFileJS", "LPFileTS", "LPFileCOFFEE", "LPFileLITCOFFEE"}},
        {P::BundlableFile, {"LPFileJS", "LPFileTS"}},
        {P::CoffeeFile, {"LPFileCOFFEE", "LPFileLITCOFFEE"}},
        {P::ManualImportLinkable, {"LPFileJS", "LPFileTS", "LPFileCOFFEE", "LPFileLITCOFFEE"}},
        {P::DocumentPostProcessable,
         {"LPFileMARKDOWN", "LPFileHAML", "LPFileSLIM", "LPFilePUG", "LPFileKIT", "LPFileOTHER"}},
        {P::RasterImageFile, {"LPFilePNG", "LPFileJPG", "LPFileGIF", "LPFileWEBP"}},
        {P::WebpExportable, {"LPFilePNG", "LPFileJPG", "LPFileGIF", "LPFileWEBP"}},
    };
    // JSON, SVG and the folder appear in no adopter list, so they must be refused by every
    // capability. An entity missing from this array is not tested at all, even if it is listed
    // above.
    const char* all[] = {"LPFileLESS", "LPFileSASS", "LPFileSCSS", "LPFileSTYLUS", "LPFileCSS", "LPFileCOFFEE",
                         "LPFileLITCOFFEE", "LPFileJS", "LPFileTS", "LPFileJSON", "LPFileHAML", "LPFilePUG",
                         "LPFileSLIM", "LPFileKIT", "LPFileMARKDOWN", "LPFileOTHER", "LPFilePNG", "LPFileJPG",
                         "LPFileGIF", "LPFileWEBP", "LPFileSVG", "LPFolder"};
    TestModel model;
    for (const char* entity : all) {
        ManagedObject* file = model.context().insertNewObject(entity);
        ASSERT_NE(file, nullptr) << entity;
        for (const Case& c : cases) {
            // The string_view makes this a comparison of text; two const char pointers would
            // compare addresses.
            const bool expected =
                std::find_if(c.adopters.begin(), c.adopters.end(),
                             [&](const char* a) { return std::string_view(a) == entity; }) != c.adopters.end();
            // The message prints the capability as its position in the enum, for example 0 for
            // SassFile and 10 for WebpExportable.
            EXPECT_EQ(hasCapability(*file, c.capability), expected)
                << entity << " capability " << static_cast<int>(c.capability);
            if (!expected) continue;
            // Every requirement is an attribute the class keeps.
            for (const char* requirement : capabilityRequirements(c.capability)) {
                // Storing null is enough to show that the name leads to an attribute the class
                // accepts. For optimizedInPlaceLossy on a GIF it shows only that the call is
                // accepted, since that write never reaches the object.
                EXPECT_TRUE(setCapabilityValue(*file, c.capability, requirement, Value()))
                    << entity << "." << requirement;
            }
        }
    }
}

// Sets or reads one side by the stored name and the other by the capability's name, so a missing
// translation in either direction fails.
TEST(FileCapabilities, WebpAndGifFilesForwardTheirOwnAttributes) {
    TestModel model;
    ManagedObject* webp = model.context().insertNewObject("LPFileWEBP");
    webp->setValueForKey("optimizationPresetUUID", Value("lppnwebp-photo"));
    webp->setValueForKey("currentSize", Value(1234));
    EXPECT_EQ(capabilityValue(*webp, FileCapability::WebpExportable, "webpOptimizationPresetUUID"),
              Value("lppnwebp-photo"));
    EXPECT_EQ(capabilityValue(*webp, FileCapability::WebpExportable, "webpCurrentSize"), Value(1234));
    ASSERT_TRUE(setCapabilityValue(*webp, FileCapability::WebpExportable, "webpRGBQuality", Value(60)));
    EXPECT_EQ(webp->valueForKey("rgbQuality"), Value(60));

    ManagedObject* gif = model.context().insertNewObject("LPFileGIF");
    EXPECT_TRUE(
        setCapabilityValue(*gif, FileCapability::WebpExportable, "optimizedInPlaceLossy", Value(true)));
    // Still false after true was written, because the GIF flag is answered without looking at the
    // object.
    EXPECT_EQ(capabilityValue(*gif, FileCapability::WebpExportable, "optimizedInPlaceLossy"), Value(false));

    ManagedObject* css = model.context().insertNewObject("LPFileCSS");
    // Refused by class: CSS is a stylesheet but not a Sass kind.
    EXPECT_FALSE(setCapabilityValue(*css, FileCapability::SassFile, "outputStyle", Value(3)));
    // Refused by name: CSS does have PostCSSable, but outputStyle is not among its requirements.
    EXPECT_TRUE(capabilityValue(*css, FileCapability::PostCSSable, "outputStyle").isNull());
}

}  // namespace
}  // namespace pelorin
