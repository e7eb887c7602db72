/*
 * Decides which option groups a file object supports and reads or writes those options by name.
 * Whether a file has a capability follows from its class, looked up through the language table,
 * while the option names come from fixed lists. A read or write first checks the capability, then
 * the requirement name, then the fixed GIF flag, and only then translates the name to the stored
 * attribute and goes to the object. The code keeps no state of its own.
 */
#include "model/FileCapabilities.h"

#include <algorithm>

#include "platform/store/ManagedObject.h"
#include "shared/Languages.h"

namespace pelorin {

namespace {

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
// The names starting with webp are the capability's own names; for a WebP file storedAttribute
// maps them to other attributes, so a name changed here must change there too.
constexpr const char* kWebp[] = {"currentSize",   "optimized",      "optimizedInPlaceLossy",
                                 "webpOptimizationPresetUUID", "webpRGBQuality", "webpCurrentSize"};

// True when the file's class is that of one of the kinds in `kinds`, by the
// file classes of the language table.
bool isOneOf(const ManagedObject& file, LPFileType kinds) {
    // Rows without an entity name are skipped before isKindOf, as there is no class to compare
    // with. One matching row is enough.
    const auto rows = fileTypeRows();
    return std::any_of(rows.begin(), rows.end(), [&](const FileTypeRow& row) {
        return row.entityName && hasAnyFileType(row.type, kinds) && file.isKindOf(row.entityName);
    });
}

// Kinds are combined as bit flags, so one call to isOneOf can test several of them.
constexpr LPFileType kSassKinds = LPFileTypeSass | LPFileTypeSCSS;
constexpr LPFileType kBundlableKinds = LPFileTypeJavaScript | LPFileTypeTypeScript;
constexpr LPFileType kCoffeeKinds = LPFileTypeCoffeeScript | LPFileTypeLiterateCoffeeScript;
constexpr LPFileType kDocumentKinds =
    LPFileTypeMarkdown | LPFileTypeHaml | LPFileTypeSlim | LPFileTypePug | LPFileTypeKit | LPFileTypeOther;

// The string_view comparison goes by characters, not by pointer, and is case-sensitive.
bool hasRequirement(FileCapability capability, std::string_view requirement) {
    auto requirements = capabilityRequirements(capability);
    return std::find(requirements.begin(), requirements.end(), requirement) != requirements.end();
}

// The attribute that stores a requirement for this file.
std::string_view storedAttribute(const ManagedObject& file, FileCapability capability,
                                 std::string_view requirement) {
    // The renaming applies only under WebpExportable. For a WebP file both currentSize and
    // webpCurrentSize therefore end at currentSize, while webpRGBQuality goes to rgbQuality. Other
    // image classes keep the names unchanged.
    if (capability == FileCapability::WebpExportable && file.isKindOf("LPFileWEBP")) {
        if (requirement == "webpOptimizationPresetUUID") return "optimizationPresetUUID";
        if (requirement == "webpRGBQuality") return "rgbQuality";
        if (requirement == "webpCurrentSize") return "currentSize";
    }
    return requirement;
}

// For a GIF this option is a constant: reads give false and writes are accepted without storing,
// so callers need no special case.
bool isFixedGifFlag(const ManagedObject& file, std::string_view requirement) {
    return requirement == "optimizedInPlaceLossy" && file.isKindOf("LPFileGIF");
}

}  // namespace

// The spans point at constant arrays with static storage, so they stay valid after the call. A new
// capability needs a case here and in hasCapability.
std::span<const char* const> capabilityRequirements(FileCapability capability) {
    switch (capability) {
        case FileCapability::SassFile:
            return kSass;
        case FileCapability::Autoprefixable:
            return kAutoprefixable;
        case FileCapability::PostCSSable:
            return kPostCSS;
        case FileCapability::SourceMappable:
            return kSourceMappable;
        case FileCapability::Terserable:
            return kTerserable;
        case FileCapability::BundlableFile:
            return kBundlable;
        case FileCapability::CoffeeFile:
            return kCoffee;
        // An empty list makes hasRequirement false for every name, so reads through this
        // capability give null and writes give false.
        case FileCapability::ManualImportLinkable:
            return {};
        case FileCapability::DocumentPostProcessable:
            return kDocument;
        case FileCapability::RasterImageFile:
            return kRaster;
        case FileCapability::WebpExportable:
            return kWebp;
    }
    // Reached only by a value that matches none of the enumerators above.
    return {};
}

bool hasCapability(const ManagedObject& file, FileCapability capability) {
    switch (capability) {
        case FileCapability::SassFile:
            return isOneOf(file, kSassKinds);
        case FileCapability::Autoprefixable:
        case FileCapability::PostCSSable:
            // The masks come from the language table, so a kind added to one of them gains the
            // capabilities decided by it here, and its class must then store the listed
            // attributes.
            return isOneOf(file, LPFileTypeMaskStylesheet);
        case FileCapability::SourceMappable:
            return isOneOf(file, LPFileTypeMaskStylesheet | LPFileTypeMaskScript);
        case FileCapability::Terserable:
        case FileCapability::ManualImportLinkable:
            return isOneOf(file, LPFileTypeMaskScript);
        case FileCapability::BundlableFile:
            return isOneOf(file, kBundlableKinds);
        case FileCapability::CoffeeFile:
            return isOneOf(file, kCoffeeKinds);
        case FileCapability::DocumentPostProcessable:
            return isOneOf(file, kDocumentKinds);
        case FileCapability::RasterImageFile:
        case FileCapability::WebpExportable:
            return isOneOf(file, LPFileTypeMaskImage);
    }
    return false;
}

Value capabilityValue(const ManagedObject& file, FileCapability capability, std::string_view requirement) {
    if (!hasCapability(file, capability) || !hasRequirement(capability, requirement)) return Value();
    // Must follow the check above: asked through RasterImageFile, which does not list this option,
    // a GIF gives null rather than false.
    if (isFixedGifFlag(file, requirement)) return Value(false);
    return file.valueForKey(storedAttribute(file, capability, requirement));
}

bool setCapabilityValue(ManagedObject& file, FileCapability capability, std::string_view requirement,
                        const Value& value) {
    if (!hasCapability(file, capability) || !hasRequirement(capability, requirement)) return false;
    // Reports success although nothing is stored; a later read still gives false.
    if (isFixedGifFlag(file, requirement)) return true;
    // The result is that of the object's own setter, so false can also come from there.
    return file.setValueForKey(storedAttribute(file, capability, requirement), value);
}

}  // namespace pelorin
