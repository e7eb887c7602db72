/*
 * Writes a set of defaults in one go, so that new projects build into a build folder. changeOf
 * maps each language to the minifier setting and file pattern to write, and apply walks the
 * language table and merges these into the dictionary stored for each language. The caller shows
 * the question and calls apply only if the user agrees, as apply itself asks nothing.
 */
#include "ui/window/BuildFolderDefaults.h"

#include <cstdint>
#include <optional>

#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "shared/DefaultsKeys.h"
#include "shared/Languages.h"

namespace pelorin {

namespace {

// Minified only in production builds.
constexpr std::int64_t kOnlyInProduction = 2;

struct LanguageChange {
    // The setting that minifies the language's output (none: no minifier).
    const char* minifier = nullptr;
    // The output file pattern (none: outputs stay as they are).
    const char* pattern = nullptr;
};

// What the command changes in a language's defaults; a language it leaves
// alone changes nothing.
constexpr LanguageChange changeOf(LanguageID language) {
    // Languages are grouped by what they compile to, so Sass and plain CSS share one row. There is
    // no default label, and an unlisted value ends at the empty change below.
    switch (language) {
        case LanguageID::Less:
        case LanguageID::Sass:
        case LanguageID::Stylus:
        case LanguageID::CSS:
            return {"cssoStyle", "*.css"};
        case LanguageID::JavaScript:
        case LanguageID::CoffeeScript:
        case LanguageID::TypeScript:
            return {"minifierStyle", "*.js"};
        case LanguageID::Slim:
        case LanguageID::Haml:
        case LanguageID::Pug:
        case LanguageID::Kit:
        case LanguageID::Markdown:
            return {"htmlMinifierStyle", "*.html"};
        case LanguageID::Other:
            // Its output can be minified as HTML, but no single extension fits it, so the file
            // pattern is left alone.
            return {"htmlMinifierStyle", nullptr};
        case LanguageID::JSON:
            return {nullptr, "*.json"};
        case LanguageID::SVG:
            return {nullptr, "*.svg"};
        case LanguageID::PNG:
            return {nullptr, "*.png"};
        case LanguageID::JPG:
            return {nullptr, "*.jpg"};
        case LanguageID::GIF:
            return {nullptr, "*.gif"};
        case LanguageID::WebP:
            return {nullptr, "*.webp"};
        case LanguageID::UserDefined:
            break;
    }
    return {};
}

}  // namespace

std::string BuildFolderDefaults::question() {
    return "If you proceed, new projects will use a build folder automatically. Files in new projects will be set to "
           "mirror their input paths into the build folder.\n\nNO CHANGES will be made to any existing project, nor "
           "to any project that is not currently in the app but already has a Pelorin config file.\n\nOutput will "
           "also be minified in production builds, but left readable in development builds.\n\nYou can adjust these "
           "defaults at any time by choosing \"File > Edit Defaults For New Projects\". (This tool simply sets a "
           "bunch of those options all at once so you don't have to do it manually.)";
}

void BuildFolderDefaults::apply(UserDefaults& defaults) {
    defaults.set(DefaultsKeys::buildFolderActive, Value(true));
    defaults.set("buildEnvironment", Value(std::int64_t{0}));
    for (const LanguageRow& row : languageRows()) {
        const LanguageChange change = changeOf(row.id);
        // Skipped before anything is read or written, so no empty dictionary appears under such a
        // language's key.
        if (!change.minifier && !change.pattern) continue;
        // Starts from what is stored, since set replaces the whole dictionary. Sass with
        // outputStyle 3 and cssoStyle 0 ends with outputStyle 3, cssoStyle 2 and the three output
        // keys.
        Value::Dictionary language = defaults.dictionaryForKey(row.defaultsKey).value_or(Value::Dictionary{});
        if (change.minifier) language[change.minifier] = Value(kOnlyInProduction);
        if (change.pattern) {
            // The first output action and path style: beside the input,
            // mirrored into the build folder.
            language["autoOutputAction"] = Value(std::int64_t{0});
            language["autoOutputPathFilenamePattern"] = Value(std::string(change.pattern));
            language["autoOutputPathStyle"] = Value(std::int64_t{0});
        }
        defaults.set(row.defaultsKey, Value(std::move(language)));
    }
    // Flushed once, after all languages are written.
    defaults.synchronize();
}

}  // namespace pelorin
