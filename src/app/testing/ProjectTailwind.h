#pragma once
// Gives a project the engines' Tailwind and its PostCSS plug-in as its own
// packages, copied into its node_modules (one linked in from outside the
// project is never loaded); what they require in turn is linked.
#include <filesystem>
#include <string>

#include "pipeline/BundledTools.h"

namespace pelorin::testing {

inline void putProjectTailwind(const std::filesystem::path& project) {
    namespace fs = std::filesystem;
    fs::create_directories(project / "node_modules/@tailwindcss");
    fs::create_directories(project / "node_modules/@alloc");
    for (const char* package : {"tailwindcss", "@tailwindcss/postcss"})
        fs::copy(BundledTools::resourcePath(std::string("engines/node_modules/") + package),
                 project / "node_modules" / package, fs::copy_options::recursive);
    for (const char* package : {"@tailwindcss/node", "@tailwindcss/oxide", "@alloc/quick-lru"})
        fs::create_directory_symlink(
            BundledTools::resourcePath(std::string("engines/node_modules/") + package),
            project / "node_modules" / package);
}

}  // namespace pelorin::testing
