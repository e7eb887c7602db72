// Scans a file for import statements with one of the import scanners: the
// first byte chooses the scanner, the rest is the file. The file lies in a
// private project folder, so imports resolve against that folder only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInputFile.h"
#include "indexing/PageTemplateImportScanners.h"
#include "indexing/ScriptImportScanners.h"
#include "indexing/StylesheetImportScanners.h"
#include "shared/LPConstants.h"

using namespace pelorin;

namespace {

// One way to run the fuzzer: the file name the input is written under and the call that scans it.
// The scanners take different arguments, so each entry wraps its own in a lambda of one shared
// shape; entries that need no project root ignore the second parameter.
struct Scanner {
    const char* fileName;
    std::function<LPImportList(const std::string& path, const std::string& root)> scan;
};

const std::vector<std::string> noFrameworks;

// Built on the first call and kept for the later ones. The size is fixed at 13: a shorter list
// would still compile and leave entries with a null name and an empty function. Reordering or
// adding entries changes which scanner a saved input selects.
const std::array<Scanner, 13>& scanners() {
    static const std::array<Scanner, 13> all = {{
        {"page.css", [](auto& p, auto&) { LPProjectUses uses = 0; return importsInCSSFile(p, noFrameworks, &uses); }},
        {"page.sass", [](auto& p, auto&) { LPProjectUses uses = 0; return importsInSassFile(p, noFrameworks, &uses); }},
        {"page.scss", [](auto& p, auto&) { LPProjectUses uses = 0; return importsInScssFile(p, noFrameworks, &uses); }},
        {"page.less", [](auto& p, auto&) { return importsInLessFile(p, noFrameworks); }},
        {"page.styl", [](auto& p, auto&) { LPProjectUses uses = 0; return importsInStylusFile(p, noFrameworks, &uses); }},
        {"page.coffee", [](auto& p, auto&) { return importsInCoffeeScriptFile(p, noFrameworks, LPFileTypeCoffeeScript); }},
        {"page.js", [](auto& p, auto& root) { return importsInJavaScriptFile(p, root, noFrameworks); }},
        {"page.ts", [](auto& p, auto&) { return importsInTypeScriptFile(p, noFrameworks, 1); }},
        {"page.md", [](auto& p, auto&) { return importsInMarkdownFile(p, 0); }},
        {"page.slim", [](auto& p, auto&) { return importsInSlimFile(p); }},
        {"page.kit", [](auto& p, auto& root) { return importsInKitFile(p, root, noFrameworks); }},
        {"page.pug", [](auto& p, auto& root) { return importsInPugFile(p, root, noFrameworks); }},
        {"page.litcoffee",
         [](auto& p, auto&) { return importsInCoffeeScriptFile(p, noFrameworks, LPFileTypeLiterateCoffeeScript); }},
    }};
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no scanner to choose, and size - 1 below would wrap round to a
    // huge length.
    if (size == 0) return 0;
    // The remainder keeps any byte inside the table: 16 % 13 = 3 picks page.less, and 'a' (97)
    // gives 6, page.js.
    const auto& scanner = scanners()[data[0] % scanners().size()];
    // A one-byte input gives an empty view, so the scanner is also run on an empty file.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto path = fuzzing::writeInput(scanner.fileName, text);
    (void)scanner.scan(path, fuzzing::scratchFolder().string());
    return 0;
}
