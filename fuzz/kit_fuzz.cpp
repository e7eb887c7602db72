// Expands a Kit file. The input holds up to three files separated by NUL
// bytes: the page, and the partials "_one.kit" and "two.kit" it may import,
// all in a private project folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInputFile.h"
#include "pipeline/KitEngine.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"page.kit", "_one.kit", "two.kit"};
    std::string page;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto cut = i < 2 ? rest.find('\0') : std::string_view::npos;
        const auto path = fuzzing::writeInput(names[i], rest.substr(0, cut));
        if (i == 0) page = path;
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    KitEnvironment environment;
    environment.projectRootPath = fuzzing::scratchFolder().string();
    environment.compileStatement = [](const std::string&) { return KitCompileStatementOutcome::producedNothing(); };
    (void)KitEngine::expand(page, environment);
    return 0;
}
