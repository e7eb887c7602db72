#pragma once
// Small helpers the benchmarks share.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pelorin::bench {

// A new private folder under the temporary folder, named after `name`.
inline std::filesystem::path makeTempFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
}

}  // namespace pelorin::bench
