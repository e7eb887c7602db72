#include "ui/window/BuildFolderDefaults.h"

#include <cstdint>
#include <optional>

#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {

namespace {

// Minified only in production builds.
constexpr std::int64_t kOnlyInProduction = 2;

struct LanguageChange {
    const char* key;
    // The setting that minifies the kind's output (none: no minifier).
    const char* minifier;
    // The output file pattern (none: outputs stay as they are).
    const char* pattern;
};

constexpr LanguageChange kChanges[] = {
    {"languageDefaultsSASS", "cssoStyle", "*.css"},
    {"languageDefaultsLESS", "cssoStyle", "*.css"},
    {"languageDefaultsSTYLUS", "cssoStyle", "*.css"},
    {"languageDefaultsCSS", "cssoStyle", "*.css"},
    {"languageDefaultsJS", "minifierStyle", "*.js"},
    {"languageDefaultsCOFFEE", "minifierStyle", "*.js"},
    {"languageDefaultsTS", "minifierStyle", "*.js"},
    {"languageDefaultsHAML", "htmlMinifierStyle", "*.html"},
    {"languageDefaultsSLIM", "htmlMinifierStyle", "*.html"},
    {"languageDefaultsPUG", "htmlMinifierStyle", "*.html"},
    {"languageDefaultsKIT", "htmlMinifierStyle", "*.html"},
    {"languageDefaultsMARKDOWN", "htmlMinifierStyle", "*.html"},
    {"languageDefaultsOTHER", "htmlMinifierStyle", nullptr},
    {"languageDefaultsJSON", nullptr, "*.json"},
    {"languageDefaultsSVG", nullptr, "*.svg"},
    {"languageDefaultsGIF", nullptr, "*.gif"},
    {"languageDefaultsJPG", nullptr, "*.jpg"},
    {"languageDefaultsPNG", nullptr, "*.png"},
    {"languageDefaultsWEBP", nullptr, "*.webp"},
};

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
    for (const LanguageChange& change : kChanges) {
        Value::Dictionary language = defaults.dictionaryForKey(change.key).value_or(Value::Dictionary{});
        if (change.minifier) language[change.minifier] = Value(kOnlyInProduction);
        if (change.pattern) {
            // The first output action and path style: beside the input,
            // mirrored into the build folder.
            language["autoOutputAction"] = Value(std::int64_t{0});
            language["autoOutputPathFilenamePattern"] = Value(std::string(change.pattern));
            language["autoOutputPathStyle"] = Value(std::int64_t{0});
        }
        defaults.set(change.key, Value(std::move(language)));
    }
    defaults.synchronize();
}

}  // namespace pelorin
