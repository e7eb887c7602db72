// Scanner tables: each case scans one fixture file under
// testdata/indexing/scanners and lists the records it must give, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "indexing/PageTemplateImportScanners.h"
#include "indexing/ScriptImportScanners.h"
#include "indexing/StylesheetImportScanners.h"
#include "shared/LPConstants.h"
#include "BuildPaths.h"

namespace pelorin {
namespace {

// Paths in the tables are relative to this folder, so the expectations hold wherever the sources
// lie. It must stay above kFrameworks, whose initializer reads it through fx(): globals in one
// file are initialized in the order they are defined.
const std::string kFixtures = std::string(PELORIN_TESTDATA_DIR) + "/indexing/scanners";

std::string fx(const std::string& relative) { return kFixtures + "/" + relative; }

// The framework folders handed to most scanners. A record that resolves below "frameworks/fw1"
// shows that the lookup beside the importing file found nothing first.
const std::vector<std::string> kFrameworks{fx("frameworks/fw1")};

// Expected where a scanner resolves a path but leaves the file type open, as the TypeScript and
// Markdown tables show for all their records.
constexpr LPFileType kUndecided = LPFileTypeNotYetKnown;

// One expected record. The defaults describe a plain import without the quiet keyword, so rows
// name a link type only for prepends and appends.
struct Want {
    std::string raw;
    std::string resolved;  // relative to the fixtures; "" for an unresolved record
    LPFileType type;
    std::int64_t link = ImportLinkTypeImport;
    bool quiet = false;
};

// Expected and actual records both become text through this function, so a failed comparison
// prints readable lines such as "b -> css/b.css" with type and link, and the two sides cannot
// differ in format.
std::string line(const std::string& raw, const std::string& resolved, LPFileType type, std::int64_t link,
                 bool quiet) {
    std::ostringstream out;
    // std::dec is needed after the type, because std::hex stays set on the stream and would print
    // a link value of 16 as 10.
    out << raw << " -> " << (resolved.empty() ? "<unresolved>" : resolved) << " type=0x" << std::hex << type
        << std::dec << " link=" << link << (quiet ? " quiet" : "");
    return out.str();
}

// Turns scanned records into lines and checks on the way what the lines do not show: the importing
// file, and that the resolved flag agrees with the presence of a path. These are EXPECT checks
// because ASSERT cannot be used in a function that returns a value.
std::vector<std::string> describe(const std::vector<LPImport>& records, const std::string& base) {
    std::vector<std::string> lines;
    for (const LPImport& r : records) {
        EXPECT_EQ(r.baseFilePath, base);
        EXPECT_EQ(r.resolved, r.resolvedFullPath.has_value()) << r.rawStatementPath;
        std::string resolved;
        if (r.resolvedFullPath) {
            resolved = *r.resolvedFullPath;
            // rfind with position 0 tests for a prefix only. The extra 1 drops the slash, so the
            // fixtures folder plus "/css/a.css" becomes "css/a.css". A path outside the fixtures
            // stays absolute and so fails to match a relative expectation.
            if (resolved.rfind(kFixtures + "/", 0) == 0) resolved = resolved.substr(kFixtures.size() + 1);
        }
        lines.push_back(line(r.rawStatementPath, resolved, r.linkedFileType, r.linkType, r.hasQuietKeyword));
    }
    return lines;
}

std::vector<std::string> describe(const std::vector<Want>& wants) {
    std::vector<std::string> lines;
    lines.reserve(wants.size());
    for (const Want& w : wants) lines.push_back(line(w.raw, w.resolved, w.type, w.link, w.quiet));
    return lines;
}

// One scan and all it must give. The wrapped function hides the differing parameters of the
// scanners, so that one loop can run them all.
struct Case {
    std::string file;  // relative to the fixtures
    std::function<LPImportList(const std::string& path, LPProjectUses* uses)> scan;
    std::vector<Want> want;
    // Project features the scan must report, as bits. Left at 0, the case demands that none are
    // reported.
    LPProjectUses uses = 0;
};

// Runs the cases in order. Both sides are compared as whole vectors, so a missing, extra or
// misplaced record fails the case, duplicates included.
void runTable(const std::vector<Case>& table) {
    for (const Case& c : table) {
        SCOPED_TRACE(c.file);
        // Starts at 0 for each case, so bits reported for one file cannot satisfy the next.
        LPProjectUses uses = 0;
        LPImportList got = c.scan(fx(c.file), &uses);
        // A case with an empty want list still needs a list here, not nullopt. On failure this
        // returns from runTable, so the cases after it do not run.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(describe(*got, fx(c.file)), describe(c.want));
        EXPECT_EQ(uses, c.uses);
    }
}

// Repeated imports are kept: "a.css" is expected three times, once for each statement. Names
// without an extension get ".css", and lookup reaches from the file's folder to "node_modules" and
// the framework folder.
TEST(StylesheetScanners, CSS) {
    auto css = [](const std::string& path, LPProjectUses* uses) {
        return importsInCSSFile(path, kFrameworks, uses);
    };
    // The second case expects an empty list, which means the file was read but its statement gave
    // no record.
    runTable({
        {"css/main.css", css,
         {
             {"a.css", "css/a.css", LPFileTypeCSS},
             {"b", "css/b.css", LPFileTypeCSS},  // media query ignored
             {"a.css", "css/a.css", LPFileTypeCSS},
             {"sub/e.css", "css/sub/e.css", LPFileTypeCSS},
             {"slashes.css", "css/slashes.css", LPFileTypeCSS},  // "//" is no comment in CSS
             {"tailwindcss/base", "css/node_modules/tailwindcss/base.css", LPFileTypeCSS},
             {"fw-only", "frameworks/fw1/fw-only.css", LPFileTypeCSS},
             {"a.css", "css/a.css", LPFileTypeCSS},  // a ";" inside quotes ended the one before
         },
         LPProjectUsesTailwindImport | LPProjectUsesTailwindDirective},
        // Without a space the opening quote is the skipped byte.
        {"css/nospace.css", css, {}},
    });
}

// A name may stand for a plain file, a partial with "_", or the index file of a folder: "sub/deep"
// gives "sub/_deep.scss" and "folder" gives "folder/_index.scss". The record's type follows the
// file found, so "sassy" is Sass and "plaincss" is CSS.
TEST(StylesheetScanners, SCSS) {
    auto scss = [](const std::string& path, LPProjectUses* uses) {
        return importsInScssFile(path, kFrameworks, uses);
    };
    runTable({
        {"scss/main.scss", scss,
         {
             {"plain", "scss/plain.scss", LPFileTypeSCSS},  // plain file before its partial twin
             {"partial", "scss/_partial.scss", LPFileTypeSCSS},
             {"sub/deep", "scss/sub/_deep.scss", LPFileTypeSCSS},
             {"sassy", "scss/sassy.sass", LPFileTypeSass},
             {"both", "scss/both.scss", LPFileTypeSCSS},  // own extension first
             {"folder", "scss/folder/_index.scss", LPFileTypeSCSS},
             {"plaincss", "scss/plaincss.css", LPFileTypeCSS},
             {"one", "scss/one.scss", LPFileTypeSCSS},
             {"two", "scss/two.scss", LPFileTypeSCSS},
             {"used", "scss/_used.scss", LPFileTypeSCSS},
             {"fwd", "scss/fwd.scss", LPFileTypeSCSS},
             {"one", "scss/one.scss", LPFileTypeSCSS},  // @include keeps its first path only
             {"bourbon", "frameworks/fw1/_bourbon.scss", LPFileTypeSCSS},
         },
         LPProjectUsesBourbon},
        {"scss/globs.scss", scss,
         {
             {"glob/*", "scss/glob/_a2.scss", LPFileTypeSCSS},
             {"glob/*", "scss/glob/_a10.scss", LPFileTypeSCSS},
             {"glob/*", "scss/glob/_b.SASS", LPFileTypeSCSS},
             {"glob/**/*.scss", "scss/glob/_a2.scss", LPFileTypeSCSS},
             {"glob/**/*.scss", "scss/glob/_a10.scss", LPFileTypeSCSS},
             {"glob/**/*.scss", "scss/glob/inner/_x.scss", LPFileTypeSCSS},
             {"glob/*.SASS", "scss/glob/_b.SASS", LPFileTypeSCSS},
         }},
        // The importing file's extension as written comes first.
        {"scss/CAPS.SCSS", scss, {{"cap", "scss/cap.SCSS", LPFileTypeSCSS}}},
    });
}

// Mirrors the SCSS table with the preference turned round: "both" gives "both.sass" here and
// "both.scss" there. "other" shows that a partial with the other extension is still found and
// typed as SCSS.
TEST(StylesheetScanners, Sass) {
    auto sass = [](const std::string& path, LPProjectUses* uses) {
        return importsInSassFile(path, kFrameworks, uses);
    };
    runTable({
        {"sass/main.sass", sass,
         {
             {"plain", "sass/plain.sass", LPFileTypeSass},
             {"other", "sass/_other.scss", LPFileTypeSCSS},
             {"indented", "sass/indented.sass", LPFileTypeSass},
             {"both", "sass/both.sass", LPFileTypeSass},  // own extension first
             {"shown", "sass/shown.sass", LPFileTypeSass},
             {"quoted", "sass/quoted.sass", LPFileTypeSass},
         }},
    });
}

TEST(StylesheetScanners, Less) {
    // The Less scanner takes no uses argument, so the parameter is ignored and the expected bits
    // stay 0.
    auto less = [](const std::string& path, LPProjectUses*) { return importsInLessFile(path, kFrameworks); };
    // In the second case "config" is all lower-case letters, so "../theme.config" is used as
    // written and keeps the Less type. "v1.2" ends in a digit and "Upper.LESS" in capitals, so
    // both get ".less" added. In the first case the types of "w.css" and "plug" follow the files
    // found.
    runTable({
        {"less/main.less",
         less,
         {
             // Import options are no names, also where files of their
             // names exist.
             {"x", "less/x.less", LPFileTypeLess},
             {"w.css", "less/w.css", LPFileTypeCSS},
             {"y.css", "less/y.css", LPFileTypeCSS},
             {"z.less", "less/z.less", LPFileTypeLess},
             {"plug", "less/plug.js", LPFileTypeJavaScript},
             {"fw", "frameworks/fw1/fw.less", LPFileTypeLess},
         }},
        // A name ending in an extension of lower-case letters is taken as
        // written, whatever the extension; any other gets ".less", as lessc
        // does it ("named" is never the file without an extension).
        {"less/theming/definitions/button.less",
         less,
         {
             {"../theme.config", "less/theming/theme.config", LPFileTypeLess},
             {"named", "less/theming/definitions/named.less", LPFileTypeLess},
             {"v1.2", "less/theming/definitions/v1.2.less", LPFileTypeLess},
             {"print.min", "less/theming/definitions/print.min", LPFileTypeLess},
             {"Upper.LESS", "less/theming/definitions/Upper.LESS.less", LPFileTypeLess},
         }},
    });
}

TEST(StylesheetScanners, Stylus) {
    auto stylus = [](const std::string& path, LPProjectUses* uses) {
        return importsInStylusFile(path, kFrameworks, uses);
    };
    runTable({
        {"stylus/main.styl", stylus,
         {
             {"a", "stylus/a.styl", LPFileTypeStylus},
             {"b.styl", "stylus/b.styl", LPFileTypeStylus},
             {"dir/*", "stylus/dir/Y.styl", LPFileTypeStylus},  // sorted by code point, as Stylus sorts
             {"dir/*", "stylus/dir/x.styl", LPFileTypeStylus},
             {"c.css", "stylus/c.css", LPFileTypeCSS},
             {"idx", "stylus/idx/index.styl", LPFileTypeStylus},
             {"u.styl", "stylus/u.styl", LPFileTypeStylus},
         },
         LPProjectUsesNib},
    });
}

// Stylus looks an import up in the folders of the files that import the
// file too, up to the entry it compiles, and in the packages of the
// "node_modules" folders around that entry.
TEST(StylesheetScanners, StylusLooksUpImportsThroughTheImportingFiles) {
    const std::string entry = fx("stylus/entry");
    // Builds a scan function for a given set of lookup folders. The inner lambda copies the
    // folders, because the argument is a temporary that is gone by the time runTable calls the
    // scan.
    auto stylus = [&](const StylusLookupFolders& folders) {
        return [folders](const std::string& path, LPProjectUses* uses) {
            return importsInStylusFile(path, kFrameworks, uses, folders);
        };
    };
    // What "kit/index.styl" gives when its importer's folder is known. "kit/vars" does not exist
    // below "kit" itself, as that would be "entry/kit/kit/vars.styl"; it is found from the entry
    // folder.
    const std::vector<Want> throughTheEntry{
        {"kit/vars", "stylus/entry/kit/vars.styl", LPFileTypeStylus},
        {"kit/mixins/*", "stylus/entry/kit/mixins/a.styl", LPFileTypeStylus},  // no hidden files
        {"kit/mixins/*", "stylus/entry/kit/mixins/b.styl", LPFileTypeStylus},
        {"widgets", "stylus/entry/node_modules/widgets/lib/w.styl", LPFileTypeStylus},  // its "main"
        {"plain", "stylus/entry/node_modules/plain/index.styl", LPFileTypeStylus},
    };
    // The same "kit/index.styl" is scanned with and without the entry's folders. Without them the
    // five records shrink to one: "kit/vars", "widgets" and both glob matches disappear, and no
    // unresolved records take their place.
    runTable({
        {"stylus/entry/site.styl", stylus({}), {{"kit/index", "stylus/entry/kit/index.styl", LPFileTypeStylus}}},
        {"stylus/entry/kit/index.styl", stylus({{entry}, {entry}}), throughTheEntry},
        // Alone, only what its own folder and the include paths around it give.
        {"stylus/entry/kit/index.styl", stylus({}),
         {{"plain", "stylus/entry/node_modules/plain/index.styl", LPFileTypeStylus}}},
    });
}

// Directives give prepend and append records, and the prepends are listed first wherever they
// stand in the file. An unresolved name is kept with an empty path here, unlike in the stylesheet
// tables.
TEST(ScriptScanners, CoffeeScript) {
    auto coffee = [](const std::string& path, LPProjectUses*) {
        return importsInCoffeeScriptFile(path, kFrameworks, LPFileTypeCoffeeScript);
    };
    // The same scanner with another file type: that argument decides the extension tried, so
    // "chapter" becomes "chapter.litcoffee", and the type of the record.
    auto literate = [](const std::string& path, LPProjectUses*) {
        return importsInCoffeeScriptFile(path, kFrameworks, LPFileTypeLiterateCoffeeScript);
    };
    constexpr auto P = ImportLinkTypePrepend;
    constexpr auto A = ImportLinkTypeAppend;
    runTable({
        {"coffee/main.coffee", coffee,
         {
             {"head", "coffee/head.coffee", LPFileTypeCoffeeScript, P},
             {"quietone", "coffee/quietone.coffee", LPFileTypeCoffeeScript, P, true},
             {"short", "coffee/short.coffee", LPFileTypeCoffeeScript, P},
             {"paren", "coffee/paren.coffee", LPFileTypeCoffeeScript, P},
             {"bare", "coffee/bare.coffee", LPFileTypeCoffeeScript, P},
             {"missing", "", LPFileTypeCoffeeScript, P},
             {"lib.js", "coffee/lib.js", LPFileTypeJavaScript, P},
             {"fwcoffee", "frameworks/fw1/fwcoffee.coffee", LPFileTypeCoffeeScript, P},
             {"tail", "coffee/tail.coffee", LPFileTypeCoffeeScript, A},  // appends after prepends
         }},
        {"coffee/notes.litcoffee", literate,
         {{"chapter", "coffee/chapter.litcoffee", LPFileTypeLiterateCoffeeScript, P}}},
    });
}

// The list has three groups in a fixed order: prepends, appends, then module imports. An
// unresolved prepend stays in the list, with its quiet flag.
TEST(ScriptScanners, JavaScript) {
    auto js = [](const std::string& path, LPProjectUses*) {
        // "js" is passed as the project root while the scanned files lie in "js/src", so a leading
        // "/" can be told from a relative path: "/rooted" gives "js/rooted.js", not
        // "js/src/rooted.js".
        return importsInJavaScriptFile(path, fx("js"), kFrameworks);
    };
    constexpr auto P = ImportLinkTypePrepend;
    constexpr auto A = ImportLinkTypeAppend;
    constexpr auto JS = LPFileTypeJavaScript;
    runTable({
        {"js/src/main.js", js,
         {
             {"pre.js", "js/src/pre.js", JS, P},
             {"missing", "", JS, P, true},  // a prepend that resolves nowhere is kept
             {"post", "js/src/post.js", JS, A},
             {"./a", "js/src/a.js", JS},
             {"./e", "js/src/e.js", JS},  // a line comment ends with its line
             {"./ex", "js/src/ex.js", JS},
             {"modpkg", "js/node_modules/modpkg/esm.js", JS},           // "module" before "main"
             {"arrpkg", "js/node_modules/arrpkg/lib/first.js", JS},     // first of a "main" list
             {"/rooted", "js/rooted.js", JS},                           // below the project root
             {"./data.json", "js/src/data.json", JS},
             {"uppkg", "js/node_modules/uppkg/here.js", JS},  // a broken nearer copy is passed over
             {"fwjs", "frameworks/fw1/fwjs.js", JS},
         }},
        // A module name without "./" is a package (or a bundler's alias),
        // never the file of that name beside the importing one: here itself.
        {"js/src/component.js", js,
         {
             {"./b", "js/src/b.js", JS},
             {"modpkg", "js/node_modules/modpkg/esm.js", JS},
         }},
    });
}

// Types stay undecided for each record, even when the file found is a ".js" file such as
// "side.js".
TEST(ScriptScanners, TypeScript) {
    // Makes a scan function for one module lookup setting; the table uses 1 for the classic lookup
    // and 5 for the other. The setting is captured by value because the inner lambda outlives this
    // call.
    auto ts = [](std::int64_t setting) {
        return [setting](const std::string& path, LPProjectUses*) {
            return importsInTypeScriptFile(path, kFrameworks, setting);
        };
    };
    // "classic.ts" is scanned under both settings, with no overlap in the results. With 1,
    // "classicmod" is found one folder up and "./comp" is dropped, as it has only an index file.
    // With 5 it is the other way round.
    runTable({
        {"ts/src/main.ts", ts(5),
         {
             {"./lib/util", "ts/src/lib/util.ts", kUndecided},
             {"./comp", "ts/src/comp/index.tsx", kUndecided},
             {"types.d.ts", "ts/src/types.d.ts", kUndecided},
             {"tpkg", "ts/node_modules/tpkg/dist/t.d.ts", kUndecided},  // "typings"
             {"./side", "ts/src/side.js", kUndecided},
             {"./fwts", "frameworks/fw1/fwts.ts", kUndecided},
         }},
        // Re-exports name modules as imports do; other exports name none.
        {"ts/src/library.ts", ts(5),
         {
             {"./lib/util", "ts/src/lib/util.ts", kUndecided},
             {"./comp", "ts/src/comp/index.tsx", kUndecided},
             {"./side", "ts/src/side.js", kUndecided},
             {"tpkg", "ts/node_modules/tpkg/dist/t.d.ts", kUndecided},
         }},
        // Classic lookup: files in the folders above, never index files.
        {"ts/src/classic.ts", ts(1), {{"classicmod", "ts/classicmod.ts", kUndecided}}},
        {"ts/src/classic.ts", ts(5), {{"./comp", "ts/src/comp/index.tsx", kUndecided}}},
        // The classic lookup of a name starts beside the file: never itself.
        {"ts/src/lib/util.ts", ts(1), {{"classicmod", "ts/classicmod.ts", kUndecided}}},
    });
}

// The style argument decides what "*" in "chapter.*" stands for: style 2 gives "chapter.tex" and
// style 12 gives "chapter.txt" from the same document.
TEST(PageTemplateScanners, Markdown) {
    auto md = [](std::int64_t style) {
        return [style](const std::string& path, LPProjectUses*) { return importsInMarkdownFile(path, style); };
    };
    // In "doc.md" the base line moves the lookup to "md/parts". In "late.md" it has no effect, so
    // "intro.md" is found beside the document as "md/intro.md".
    runTable({
        {"md/doc.md", md(2),
         {
             {"intro.md", "md/parts/intro.md", kUndecided},
             {"chapter.*", "md/parts/chapter.tex", kUndecided},
         }},
        {"md/doc.md", md(12),
         {
             {"intro.md", "md/parts/intro.md", kUndecided},
             {"chapter.*", "md/parts/chapter.txt", kUndecided},
         }},
        // A base line after a blank line is body text.
        {"md/late.md", md(0), {{"intro.md", "md/intro.md", kUndecided}}},
    });
}

// The Slim scanner takes only the path, with no root or framework folders. Names without an
// extension get ".slim" and the Slim type, while "page.html" is used as written and its type stays
// undecided.
TEST(PageTemplateScanners, Slim) {
    auto slim = [](const std::string& path, LPProjectUses*) { return importsInSlimFile(path); };
    runTable({
        {"slim/page.slim", slim,
         {
             {"header", "slim/header.slim", LPFileTypeSlim},
             {"page.html", "slim/page.html", kUndecided},
             {"shown", "slim/shown.slim", LPFileTypeSlim},
             {"sub/part", "slim/sub/part.slim", LPFileTypeSlim},
         }},
    });
}

// The partial lookup works both ways: "_nav.kit" falls back to "nav.kit", and "comp" finds
// "_comp.kit". The "kit" folder is the root for paths with a leading "/", so "/rooted" from
// "kit/pages" gives "kit/rooted.kit".
TEST(PageTemplateScanners, Kit) {
    auto kit = [](const std::string& path, LPProjectUses*) {
        return importsInKitFile(path, fx("kit"), kFrameworks);
    };
    runTable({
        {"kit/pages/index.kit", kit,
         {
             {"_nav.kit", "kit/pages/nav.kit", LPFileTypeKit},  // partial twin
             {"a.kit", "kit/pages/a.kit", LPFileTypeKit},
             {"b.kit", "kit/pages/b.kit", LPFileTypeKit},
             {"/rooted", "kit/rooted.kit", LPFileTypeKit},
             {"comp", "kit/pages/_comp.kit", LPFileTypeKit},
             {"bar", "kit/pages/bar.kit", LPFileTypeKit},  // "foo," keeps its comma
             {"fwkit", "frameworks/fw1/_fwkit.kit", LPFileTypeKit},
             {"x.html", "kit/pages/x.html", kUndecided},
             {"unclosed", "kit/pages/unclosed.kit", LPFileTypeKit},
         }},
    });
}

// Both scanners share the root "pug" and get no framework folders. They differ in the extension
// added: "shown" becomes "shown.pug" in a Pug file, and "footer" becomes "footer.jade" in a Jade
// file, typed as Pug too. A Pug file may name a ".jade" file and get the Pug type, but a ".pug"
// file named from Jade stays undecided.
TEST(PageTemplateScanners, PugAndJade) {
    auto pug = [](const std::string& path, LPProjectUses*) { return importsInPugFile(path, fx("pug"), {}); };
    auto jade = [](const std::string& path, LPProjectUses*) { return importsInJadeFile(path, fx("pug"), {}); };
    runTable({
        {"pug/index.pug", pug,
         {
             {"mixins/forms", "pug/mixins/forms.pug", LPFileTypePug},
             {"layout.jade", "pug/layout.jade", LPFileTypePug},
             {"intro.md", "pug/intro.md", kUndecided},
             {"shown", "pug/shown.pug", LPFileTypePug},
             {"/rooted", "pug/rooted.pug", LPFileTypePug},
         }},
        {"pug/old.jade", jade,
         {
             {"footer", "pug/footer.jade", LPFileTypePug},
             {"thing.pug", "pug/thing.pug", kUndecided},
         }},
    });
}

}  // namespace
}  // namespace pelorin
