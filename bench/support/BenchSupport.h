#pragma once
// Small helpers the benchmarks share.
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pelorin::bench {

// A new private folder under the temporary folder, named after `name`.
inline std::filesystem::path makeTempFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
}

// One `--name N` option of a benchmark and the count it sets.
struct CountOption {
    std::string_view name;
    int& count;
};

// Reads a benchmark's command line: each option of `counts` takes the whole
// number after it (at least 1; 1 when it is missing), `--keep` sets `keep`;
// anything else is passed over.
inline void readCountOptions(int argc, char** argv, std::initializer_list<CountOption> counts, bool& keep) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--keep") {
            keep = true;
            continue;
        }
        for (const CountOption& option : counts) {
            if (a != option.name) continue;
            option.count = std::max(1, i + 1 < argc ? std::atoi(argv[++i]) : 0);
            break;
        }
    }
}

}  // namespace pelorin::bench
