#pragma once
// Small helpers the benchmarks share.
#include <stdlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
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

// Runs a benchmark's `body`; an exception it lets out ends the run with a
// line naming the benchmark and status 1.
inline int runReportingFailure(const char* name, int (*body)(int, char**), int argc, char** argv) noexcept {
    try {
        return body(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: failed with an unknown exception\n", name);
    }
    return 1;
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

// The processor time a thread of a process has used so far, in seconds
// (the main thread when `thread` is the process itself); 0 when it cannot be
// read.
inline double threadProcessorSeconds(int process, int thread) {
    std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The fields after the command name, which is in parentheses and may
    // hold spaces: user and system time are the 12th and 13th of them.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::string_view rest = std::string_view(line).substr(close + 2);
    double ticks = 0;
    for (int field = 0; field < 13 && !rest.empty(); ++field) {
        const std::size_t space = rest.find(' ');
        if (field >= 11) ticks += std::atof(std::string(rest.substr(0, space)).c_str());
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// How a generated project lays out its folders of 100 files: side by side
// ("section<n>"), or ten to a section ("section<n>/part<m>").
enum class ProjectLayout { flat, nested };

// Writes files [from, to) of a generated project under `root`: in each folder
// of 100, a partial "_shared.scss", then stylesheets importing it, scripts and
// pages in turn. Returns the number of files written (partials included).
inline int writeProjectFiles(const std::filesystem::path& root, int from, int to,
                             ProjectLayout layout = ProjectLayout::flat) {
    const int perFolder = 100;
    int written = 0;
    for (int i = from; i < to; ++i) {
        std::filesystem::path folder = root / ("section" + std::to_string(i / (layout == ProjectLayout::flat ? perFolder : 1000)));
        if (layout == ProjectLayout::nested) folder /= "part" + std::to_string(i / perFolder);
        if (i % perFolder == 0) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "_shared.scss") << "$c: #123;\n";
            ++written;
        }
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0: std::ofstream(folder / ("s" + n + ".scss")) << "@import \"shared\";\n.a" << n << " { color: $c; }\n"; break;
            case 1: std::ofstream(folder / ("j" + n + ".js")) << "export const v" << n << " = " << n << ";\n"; break;
            default: std::ofstream(folder / ("p" + n + ".html")) << "<p>" << n << "</p>\n"; break;
        }
        ++written;
    }
    return written;
}

}  // namespace pelorin::bench
