/*
 * Answers which option protocols a file object adopts and passes option reads and writes on to the
 * object's attributes. Adoption is decided by entity names written out in this code, and the
 * options of a protocol by constant arrays. Reading and writing share the same gate, adoption and
 * then requirement name, followed by the GIF exception and the WebP renaming. Nothing is cached,
 * so each call asks the object again.
 */
#include "model/FileProtocols.h"

#include <algorithm>
#include <initializer_list>

#include "platform/store/ManagedObject.h"

namespace pelorin {

namespace {

// Names here must match attributes of the adopting classes, since apart from the WebP renaming
// they are used as keys unchanged.
constexpr const char* kSass[] = {"outputStyle", "shouldRunAutoprefixer", "sourceMapStyle",
                                 "emitCharset", "cssoStyle", "purgeCSSStyle"};
constexpr const char* kAutoprefixable[] = {"shouldRunAutoprefixer"};
constexpr const char* kPostCSS[] = {"shouldRunAutoprefixer", "purgeCSSStyle", "cssoStyle", "sourceMapStyle"};
constexpr const char* kSourceMappable[] = {"sourceMapStyle"};
constexpr const char* kTerserable[] = {"minifierStyle"};
constexpr const char* kBundlable[] = {"bundleFormat", "sourceMapStyle"};
constexpr const char* kCoffee[] = {"outputStyle", "minifierStyle", "sourceMapStyle", "transpilerStyle"};
constexpr const char* kDocument[] = {"shouldRunCacheBuster", "htmlMinifierStyle"};
constexpr const char* kRaster[] = {"initialSize", "currentSize"};
constexpr const char* kWebp[] = {"currentSize",   "optimized",      "optimizedInPlaceLossy",
                                 "webpOptimizationPresetUUID", "webpRGBQuality", "webpCurrentSize"};

// True at the first entity that matches; an empty list gives false.
bool isOneOf(const ManagedObject& file, std::initializer_list<const char*> entities) {
    return std::any_of(entities.begin(), entities.end(),
                       [&](const char* entity) { return file.isKindOf(entity); });
}

// Constant at namespace scope, so the arrays behind these lists live as long as the program and
// can be passed to isOneOf by value.
constexpr std::initializer_list<const char*> kStylesheets = {"LPFileSASS", "LPFileSCSS", "LPFileLESS",
                                                             "LPFileSTYLUS", "LPFileCSS"};
// JSON has no entry, so it gets neither source maps nor minifier options through these protocols.
constexpr std::initializer_list<const char*> kScripts = {"LPFileJS", "LPFileTS", "LPFileCOFFEE",
                                                         "LPFileLITCOFFEE"};
// Raster formats only; an SVG file is not covered.
constexpr std::initializer_list<const char*> kRasterImages = {"LPFilePNG", "LPFileJPG", "LPFileGIF",
                                                              "LPFileWEBP"};

// Keeps callers from reaching arbitrary attributes: a name outside the protocol's list is turned
// away even if the object has such an attribute.
bool hasRequirement(FileProtocol protocol, std::string_view requirement) {
    auto requirements = protocolRequirements(protocol);
    return std::find(requirements.begin(), requirements.end(), requirement) != requirements.end();
}

// The attribute that stores a requirement for this file.
std::string_view storedAttribute(const ManagedObject& file, FileProtocol protocol, std::string_view requirement) {
    // Example: webpOptimizationPresetUUID on a WebP file becomes optimizationPresetUUID, while on
    // a PNG it stays as it is. The result is a literal or the caller's own view, so it is valid
    // only as long as the text behind the argument.
    if (protocol == FileProtocol::WebpExportable && file.isKindOf("LPFileWEBP")) {
        if (requirement == "webpOptimizationPresetUUID") return "optimizationPresetUUID";
        if (requirement == "webpRGBQuality") return "rgbQuality";
        if (requirement == "webpCurrentSize") return "currentSize";
    }
    return requirement;
}

// Tests the name and the class but not the protocol, so callers must have checked first that the
// protocol lists the name.
bool isFixedGifFlag(const ManagedObject& file, std::string_view requirement) {
    return requirement == "optimizedInPlaceLossy" && file.isKindOf("LPFileGIF");
}

}  // namespace

// Returns views of static arrays, with no copy to free. The order within an array is the order
// callers see when they iterate.
std::span<const char* const> protocolRequirements(FileProtocol protocol) {
    switch (protocol) {
        case FileProtocol::SassFile: return kSass;
        case FileProtocol::Autoprefixable: return kAutoprefixable;
        case FileProtocol::PostCSSable: return kPostCSS;
        case FileProtocol::SourceMappable: return kSourceMappable;
        case FileProtocol::Terserable: return kTerserable;
        case FileProtocol::BundlableFile: return kBundlable;
        case FileProtocol::CoffeeFile: return kCoffee;
        // Adopted by scripts, yet with no attribute to read or store, so protocolValue gives null
        // for any name.
        case FileProtocol::ManualImportLinkable: return {};
        case FileProtocol::DocumentPostProcessable: return kDocument;
        case FileProtocol::RasterImageFile: return kRaster;
        case FileProtocol::WebpExportable: return kWebp;
    }
    return {};
}

// The lists have to agree with protocolRequirements: a class added to a protocol here must store
// all attributes that protocol names, or writes for it will depend on what setValueForKey does
// with an unknown key.
bool adoptsProtocol(const ManagedObject& file, FileProtocol protocol) {
    switch (protocol) {
        case FileProtocol::SassFile: return isOneOf(file, {"LPFileSASS", "LPFileSCSS"});
        case FileProtocol::Autoprefixable:
        case FileProtocol::PostCSSable: return isOneOf(file, kStylesheets);
        // Two lists joined by a logical or, so nine entities adopt it: five stylesheets and four
        // scripts.
        case FileProtocol::SourceMappable: return isOneOf(file, kStylesheets) || isOneOf(file, kScripts);
        case FileProtocol::Terserable:
        case FileProtocol::ManualImportLinkable: return isOneOf(file, kScripts);
        case FileProtocol::BundlableFile: return isOneOf(file, {"LPFileJS", "LPFileTS"});
        case FileProtocol::CoffeeFile: return isOneOf(file, {"LPFileCOFFEE", "LPFileLITCOFFEE"});
        case FileProtocol::DocumentPostProcessable:
            return isOneOf(file, {"LPFileMARKDOWN", "LPFileHAML", "LPFileSLIM", "LPFilePUG", "LPFileKIT",
                                  "LPFileOTHER"});
        case FileProtocol::RasterImageFile:
        case FileProtocol::WebpExportable: return isOneOf(file, kRasterImages);
    }
    // A value outside the enumerators is adopted by no file, which also makes reads null and
    // writes false.
    return false;
}

// A null result has several causes: not adopted, not a requirement, or no value stored. Callers
// that must tell them apart can ask adoptsProtocol first.
Value protocolValue(const ManagedObject& file, FileProtocol protocol, std::string_view requirement) {
    if (!adoptsProtocol(file, protocol) || !hasRequirement(protocol, requirement)) return Value();
    // Answered before the object is read, so a value stored directly under this key on a GIF does
    // not show through.
    if (isFixedGifFlag(file, requirement)) return Value(false);
    return file.valueForKey(storedAttribute(file, protocol, requirement));
}

bool setProtocolValue(ManagedObject& file, FileProtocol protocol, std::string_view requirement,
                      const Value& value) {
    if (!adoptsProtocol(file, protocol) || !hasRequirement(protocol, requirement)) return false;
    // True means accepted, not stored; generic code that sets this option on all raster images can
    // treat a GIF like the others.
    if (isFixedGifFlag(file, requirement)) return true;
    return file.setValueForKey(storedAttribute(file, protocol, requirement), value);
}

}  // namespace pelorin
