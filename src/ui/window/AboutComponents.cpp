/*
 * Builds the table of components for the About window, pairing each name and credit with a way to
 * learn the version. A version is either a text fixed here or a closure that does its work when
 * string() is called, so building the table reads no manifest and starts no tool. The closures own
 * copies of their paths and texts, which lets them outlive the call that made them and run on
 * another thread. When an executable is gone by the time of the look-up, the result is
 * BundledTools::unknownVersion.
 */
#include "ui/window/AboutComponents.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "pipeline/BundledTools.h"

namespace pelorin {

namespace fs = std::filesystem;

// Leaves `resolve` empty, which is what makes string() return the fixed text.
EngineVersion EngineVersion::text(std::string fixedText) {
    EngineVersion version;
    version.fixed = std::move(fixedText);
    return version;
}

// Nothing is read here. Each call of string() reads the manifest anew, from the copy of the folder
// kept in the closure.
EngineVersion EngineVersion::manifest(fs::path folder, std::string description) {
    EngineVersion version;
    version.resolve = [folder = std::move(folder), description = std::move(description)] {
        return BundledTools::packageVersion(folder.string(), description);
    };
    return version;
}

// The file check belongs to the closure, so it sees the disk as it is at look-up time, not as it
// was when the table was built. The call after it blocks until the tool has answered.
EngineVersion EngineVersion::reported(fs::path executable, std::vector<std::string> arguments, std::string prefix,
                                      std::string description) {
    EngineVersion version;
    version.resolve = [executable = std::move(executable), arguments = std::move(arguments),
                       prefix = std::move(prefix), description = std::move(description)] {
        // A removed tool is "Unknown" here, not the missing-components alert
        // the build steps raise.
        std::error_code ec;
        // The error_code form does not throw on an unreadable path. Links are followed, so a link
        // to a program passes, while a folder or a dangling link reads as unknown.
        if (!fs::is_regular_file(executable, ec)) return std::string(BundledTools::unknownVersion);
        return BundledTools::reportedVersionBlocking(executable.string(), arguments, prefix, description);
    };
    return version;
}

// "aarch64" and "arm64" give "arm". Every other machine name, and a failed uname, gives "x86".
std::string AboutComponents::dartSassFolder() {
    struct utsname name {};
    if (uname(&name) == 0 && (std::strcmp(name.machine, "aarch64") == 0 || std::strcmp(name.machine, "arm64") == 0))
        return "arm";
    return "x86";
}

// `engines` is needed only during the call, since each entry keeps its own paths. Sections and
// entries are shown in the order written here.
std::vector<EngineSection> AboutComponents::sections(const fs::path& engines) {
    const fs::path modules = engines / "node_modules";
    // Captures by reference, which is fine because it is used only inside this function; what it
    // returns owns its data. A scoped name such as "@babel/core" simply becomes two nested folders
    // under node_modules.
    const auto manifest = [&](const std::string& package, const std::string& description) {
        return EngineVersion::manifest(modules / package, description);
    };
    const fs::path dart = engines / "dart-sass" / dartSassFolder();
    // The same processor test picks both names, but the endings differ: "arm" goes with "arm64"
    // and "x86" with "x64".
    const std::string tsPackage = dartSassFolder() == "arm" ? "typescript-linux-arm64" : "typescript-linux-x64";

    // Sass is the Dart runtime running the snapshot.
    EngineVersion sass;
    sass.resolve = [runtime = dart / "dart", snapshot = dart / "sass.snapshot"] {
        std::error_code ec;
        // reported() checks only the program it starts, here the runtime. The snapshot is a mere
        // argument to it, so its absence has to be caught separately.
        if (!fs::is_regular_file(snapshot, ec)) return std::string(BundledTools::unknownVersion);
        // string() runs the inner look-up at once, on the thread that is already running this
        // closure.
        return EngineVersion::reported(runtime, {snapshot.string(), "--version"}, "", "Dart Sass").string();
    };

    // The Markdown service runs the system's pandoc; its first line names
    // the version.
    EngineVersion pandoc;
    // The environment is read when the look-up runs, not when the table is built.
    pandoc.resolve = [] {
        const char* overridden = std::getenv("PELORIN_PANDOC");
        // A variable that is set but empty counts as unset, and the system's path is used.
        const fs::path program = overridden && *overridden ? overridden : "/usr/bin/pandoc";
        std::string text = EngineVersion::reported(program, {"--version"}, "pandoc ", "pandoc").string();
        // Keeps the first line only. A text without a line break, such as the one for a missing
        // program, stays whole: find returns npos and substr then takes everything.
        return text.substr(0, text.find('\n'));
    };

    // The version source differs by entry: npm packages read their manifest, programs are run, and
    // the rest carry a fixed text. The folder given to `manifest` is the package's name, which
    // need not match the title: "RollupJS" reads "rollup". For programs, the prefix is the text
    // printed before the number, such as "Version " for TypeScript, and is empty where nothing is
    // to be removed.
    return {
        {"Language Compilers",
         {
             {"Sass", "Natalie Weizenbaum, Chris Eppstein and contributors", "https://sass-lang.com", sass},
             {"Less", "Alexis Sellier and the Less core team", "https://lesscss.org", manifest("less", "Less")},
             {"Stylus", "TJ Holowaychuk and contributors", "https://stylus-lang.com", manifest("stylus", "Stylus")},
             {"CoffeeScript", "Jeremy Ashkenas and contributors", "https://coffeescript.org",
              manifest("coffeescript", "CoffeeScript")},
             {"TypeScript", "Microsoft and contributors", "https://www.typescriptlang.org",
              EngineVersion::reported(modules / "@typescript" / tsPackage / "lib" / "tsc", {"--version"}, "Version ",
                                      "TypeScript")},
             {"Pug", "Forbes Lindesay, TJ Holowaychuk and contributors", "https://pugjs.org", manifest("pug", "Pug")},
             {"Slim", "Daniel Mendler, Andrew Stone and contributors", "https://slim-template.github.io",
              EngineVersion::reported(engines / "slim" / "bin" / "slimrb", {"--version"}, "Slim ", "Slim")},
             {"Haml", "Hampton Catlin, Natalie Weizenbaum and contributors", "https://haml.info",
              EngineVersion::reported(engines / "haml" / "bin" / "haml", {"--version"}, "Haml ", "Haml")},
             // Markdown is rendered by pandoc.
             {"Pandoc", "John MacFarlane and contributors", "https://pandoc.org", pandoc},
             {"Kit", "Pelorin", "https://mirrowdale.com/pelorin", EngineVersion::text("Built in")},
         }},
        {"Syntax Checkers",
         {{"ESLint", "OpenJS Foundation and contributors", "https://eslint.org", manifest("eslint", "ESLint")}}},
        {"Image Optimizers",
         {
             {"WebP", "Google", "https://developers.google.com/speed/webp",
              EngineVersion::reported(engines / "imageoptimizers" / "cwebp", {"-version"}, "", "cwebp")},
             {"SVGO", "Kir Belevich and contributors", "https://svgo.dev", manifest("svgo", "SVGO")},
             {"PNGQuant", "Kornel Lesiński", "https://pngquant.org", EngineVersion::text("2.17")},
             {"OptiPNG", "Cosmin Truţa", "https://optipng.sourceforge.net", EngineVersion::text("0.7.7")},
             {"JPEGOptim", "Timo Kokkonen", "https://github.com/tjko/jpegoptim", EngineVersion::text("1.4.7")},
             {"Gifsicle", "Eddie Kohler", "https://www.lcdf.org/gifsicle/", EngineVersion::text("1.93")},
         }},
        {"Tools",
         {
             {"Babel", "Sebastian McKenzie and contributors", "https://babeljs.io", manifest("@babel/core", "Babel")},
             {"RollupJS", "Rich Harris, Lukas Taegert-Atkinson and contributors", "https://rollupjs.org",
              manifest("rollup", "Rollup")},
             {"Terser", "Fábio Santos, Mihai Bazon and contributors", "https://terser.org",
              manifest("terser", "Terser")},
             {"LightningCSS", "Devon Govett and contributors", "https://lightningcss.dev",
              manifest("lightningcss", "LightningCSS")},
             {"HTML-Minifier", "Juriy Zaytsev, Daniel Ruf and contributors",
              "https://github.com/terser/html-minifier-terser", manifest("html-minifier", "HTML-Minifier")},
             {"Node", "OpenJS Foundation and contributors", "https://nodejs.org",
              EngineVersion::reported(engines / "node" / "node", {"--version"}, "", "Node")},
         }},
        {"PostCSS Tools",
         {
             {"Autoprefixer", "Andrey Sitnik and contributors", "https://github.com/postcss/autoprefixer",
              manifest("autoprefixer", "Autoprefixer")},
             {"PurgeCSS", "Floriel Fedry and contributors", "https://purgecss.com",
              manifest("@fullhuman/postcss-purgecss", "PurgeCSS")},
             {"PostCSS-Import", "Maxime Thirouin and contributors", "https://github.com/postcss/postcss-import",
              manifest("postcss-import", "PostCSS-Import")},
         }},
        {"Package Manager", {{"npm", "npm, Inc. and contributors", "https://www.npmjs.com", manifest("npm", "npm")}}},
        {"Frameworks",
         {
             {"TailwindCSS", "Tailwind Labs", "https://tailwindcss.com", EngineVersion::text("Dynamic")},
             {"Bootstrap", "The Bootstrap team", "https://getbootstrap.com", EngineVersion::text("Dynamic")},
             {"Bourbon", "thoughtbot", "https://www.bourbon.io", EngineVersion::text("7.3.0")},
             {"Bitters", "Pelorin", "https://mirrowdale.com/pelorin", EngineVersion::text("Built in")},
             {"Jeet", "Cory Simmons and contributors", "https://github.com/mojotech/jeet", EngineVersion::text("7.2.0")},
             {"Susy", "Miriam Suzanne and contributors", "https://www.oddbird.net/susy/", manifest("susy", "Susy")},
             {"Nib", "TJ Holowaychuk and contributors", "https://github.com/stylus/nib",
              manifest("nib", "Nib (Stylus)")},
         }},
    };
}

}  // namespace pelorin
