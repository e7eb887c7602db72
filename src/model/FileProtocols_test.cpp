/*
 * Checks protocol adoption against a table of entity names and checks how options are forwarded to
 * the stored attributes. Fresh objects come from a test model, and each is asked about every
 * protocol in the table. Where a protocol is adopted, its requirements are also written once,
 * which ties the requirement lists to the attributes of the classes. A second test follows single
 * values through the WebP renaming, the fixed GIF flag and two refusals.
 */
#include "model/FileProtocols.h"

#include <gtest/gtest.h>

#include "model/ConfigFileTestModel.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {
namespace {

// A protocol left out of the case table would go unnoticed, so a new one needs a row here.
TEST(FileProtocols, AdoptedByTheirKinds) {
    using P = FileProtocol;
    struct Case {
        P protocol;
        std::vector<const char*> adopters;
    };
    // Equal rows are repeated on purpose of the check: Autoprefixable and PostCSSable share
    // adopters but differ in requirements, as do the two image protocols.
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
    // Holds adopters and non-adopters together, because the test also has to see false. The folder
    // stands for an object that is no file kind.
    const char* all[] = {"LPFileLESS", "LPFileSASS", "LPFileSCSS", "LPFileSTYLUS", "LPFileCSS", "LPFileCOFFEE",
                         "LPFileLITCOFFEE", "LPFileJS", "LPFileTS", "LPFileJSON", "LPFileHAML", "LPFilePUG",
                         "LPFileSLIM", "LPFileKIT", "LPFileMARKDOWN", "LPFileOTHER", "LPFilePNG", "LPFileJPG",
                         "LPFileGIF", "LPFileWEBP", "LPFileSVG", "LPFolder"};
    TestModel model;
    for (const char* entity : all) {
        ManagedObject* file = model.context().insertNewObject(entity);
        // The object is dereferenced below, so a failed insert ends the test and names the entity.
        ASSERT_NE(file, nullptr) << entity;
        for (const Case& c : cases) {
            // Expected is true when the entity is in this row's adopter list; for LPFileTS that
            // holds for BundlableFile but not for CoffeeFile.
            const bool expected =
                std::find_if(c.adopters.begin(), c.adopters.end(),
                             [&](const char* a) { return std::string_view(a) == entity; }) != c.adopters.end();
            EXPECT_EQ(adoptsProtocol(*file, c.protocol), expected)
                << entity << " protocol " << static_cast<int>(c.protocol);
            // Writes to a protocol that is not adopted return false, so they are left out of the
            // loop below.
            if (!expected) continue;
            // Every requirement is an attribute the class keeps.
            for (const char* requirement : protocolRequirements(c.protocol)) {
                // The null value needs no type to suit the attribute, so one call works for sizes,
                // flags and names alike.
                EXPECT_TRUE(setProtocolValue(*file, c.protocol, requirement, Value()))
                    << entity << "." << requirement;
            }
        }
    }
}

// Values go in by the stored key and come out by the protocol's name for the preset and the size,
// then the other way round for the quality.
TEST(FileProtocols, WebpAndGifFilesForwardTheirOwnAttributes) {
    TestModel model;
    ManagedObject* webp = model.context().insertNewObject("LPFileWEBP");
    webp->setValueForKey("optimizationPresetUUID", Value("lppnwebp-photo"));
    webp->setValueForKey("currentSize", Value(1234));
    EXPECT_EQ(protocolValue(*webp, FileProtocol::WebpExportable, "webpOptimizationPresetUUID"),
              Value("lppnwebp-photo"));
    // 1234 was stored as currentSize; a WebP file is itself the WebP version, so both names lead
    // to that one number.
    EXPECT_EQ(protocolValue(*webp, FileProtocol::WebpExportable, "webpCurrentSize"), Value(1234));
    ASSERT_TRUE(setProtocolValue(*webp, FileProtocol::WebpExportable, "webpRGBQuality", Value(60)));
    EXPECT_EQ(webp->valueForKey("rgbQuality"), Value(60));

    ManagedObject* gif = model.context().insertNewObject("LPFileGIF");
    // The write must return true even though the value is dropped, and the read after it must give
    // false rather than null.
    EXPECT_TRUE(setProtocolValue(*gif, FileProtocol::WebpExportable, "optimizedInPlaceLossy", Value(true)));
    EXPECT_EQ(protocolValue(*gif, FileProtocol::WebpExportable, "optimizedInPlaceLossy"), Value(false));

    ManagedObject* css = model.context().insertNewObject("LPFileCSS");
    // The same option name fails in two ways on CSS: here the protocol is not adopted, and below
    // the protocol is adopted but does not list the name.
    EXPECT_FALSE(setProtocolValue(*css, FileProtocol::SassFile, "outputStyle", Value(3)));
    EXPECT_TRUE(protocolValue(*css, FileProtocol::PostCSSable, "outputStyle").isNull());
}

}  // namespace
}  // namespace pelorin
