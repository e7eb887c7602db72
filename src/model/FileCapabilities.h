#pragma once
// The capabilities through which the build steps and the inspectors reach a
// file's options without knowing its kind: a file class has a capability,
// and each requirement of the capability is an attribute of the same name,
// read and stored unchanged. Two classes differ: a WebP file keeps its preset
// and quality as optimizationPresetUUID and rgbQuality and its WebP size as
// its currentSize, and a GIF file is never optimised lossily in place.
#include <span>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

class ManagedObject;

enum class FileCapability {
    SassFile,                 // Sass and SCSS
    Autoprefixable,           // every stylesheet
    PostCSSable,              // every stylesheet
    SourceMappable,           // stylesheets and scripts except JSON
    Terserable,               // JavaScript, TypeScript, both CoffeeScripts
    BundlableFile,            // JavaScript, TypeScript
    CoffeeFile,               // both CoffeeScripts
    ManualImportLinkable,     // JavaScript, TypeScript, both CoffeeScripts
    DocumentPostProcessable,  // Markdown, Haml, Slim, Pug, Kit, other files
    RasterImageFile,          // PNG, JPEG, GIF, WebP
    WebpExportable,           // PNG, JPEG, GIF, WebP
};

// The capability's requirements, in order (none for ManualImportLinkable, whose
// one requirement is an operation).
std::span<const char* const> capabilityRequirements(FileCapability capability);

// Whether the file's class has the capability.
bool hasCapability(const ManagedObject& file, FileCapability capability);

// A requirement read through the capability; null when the file does not have
// the capability, the capability has no such requirement, or it holds no value.
Value capabilityValue(const ManagedObject& file, FileCapability capability, std::string_view requirement);

// Stores a requirement through the capability (null clears it). False when the
// file does not have the capability or has no such requirement; a GIF file
// accepts and ignores optimizedInPlaceLossy.
bool setCapabilityValue(ManagedObject& file, FileCapability capability, std::string_view requirement,
                        const Value& value);

}  // namespace pelorin
