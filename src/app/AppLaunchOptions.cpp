/*
 * Turns the command line into an AppLaunchOptions value and sets two process-wide limits, one on
 * open files and one on how the allocator keeps small blocks. Parsing just records what it finds,
 * unknown options included, and leaves printing and exiting to the caller.
 */
#include "app/AppLaunchOptions.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <iostream>
#include <string_view>

namespace pelorin {

namespace {
// Both the goal and the ceiling: a hard limit of 4096 gives 4096, and one of 524288 gives 10240.
constexpr unsigned long long kWantedOpenFiles = 10240;
}

// Starts at 1 to skip the program's name. "--headless -- --help site" sets headless and gives two
// folders, "--help" and "site", because options are no longer recognised after "--".
AppLaunchOptions AppLaunchOptions::parse(int argc, const char* const* argv) {
    AppLaunchOptions o;
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        // A null argument is read as empty, and empty ones are skipped; the a.front() below needs
        // at least one character.
        std::string_view a = argv[i] ? argv[i] : "";
        if (a.empty()) continue;
        // A second "--" fails this test and is taken as a folder.
        if (!onlyPaths && a == "--") {
            onlyPaths = true;
        } else if (!onlyPaths && a == "--headless") {
            o.headless = true;
        } else if (!onlyPaths && a == "--safe-start") {
            o.safeStart = true;
        } else if (!onlyPaths && (a == "--help" || a == "-h")) {
            o.showHelp = true;
        } else if (!onlyPaths && a.front() == '-') {
            // Comes after the known options, so it catches what is left with a leading dash, a
            // lone "-" included.
            o.unknownOptions.emplace_back(a);
        } else {
            o.projectFolders.emplace_back(a);
        }
    }
    return o;
}

std::string AppLaunchOptions::usage() {
    return "Usage: pelorin-app [--headless] [--safe-start] [--] [FOLDER...]\n"
           "\n"
           "Starts Pelorin: it reads its projects, watches their folders and serves the\n"
           "agent socket that the pelorin command talks to. It shows its window when a\n"
           "display is available (DISPLAY or WAYLAND_DISPLAY reaches one) and runs\n"
           "without one otherwise.\n"
           "\n"
           "Options:\n"
           "  --headless    Run without windows even when a display is available.\n"
           "  --safe-start  Clear out all projects and start from an empty project list\n"
           "                (settings kept in the projects' configuration files and the\n"
           "                preferences stay as they are).\n"
           "  -h, --help    Print this help and exit.\n"
           "  --            Take every later argument as a folder.\n"
           "\n"
           "Each FOLDER is added as a project unless it already is in one. Only one\n"
           "Pelorin runs for a data folder ($XDG_DATA_HOME/com.mirrowdale.Pelorin3): when\n"
           "one is already running, the folders are handed to it and this program exits;\n"
           "without folders it says so and exits with status 1.\n";
}

unsigned long long openFilesSoftLimit(unsigned long long hardLimit, bool hardIsUnlimited) {
    return hardIsUnlimited ? kWantedOpenFiles : std::min(hardLimit, kWantedOpenFiles);
}

void mergeFreedMemoryAsItIsFreed() {
    // Blocks up to this size skip merging when freed; none do with zero.
    mallopt(M_MXFAST, 0);
}

unsigned long long raiseOpenFilesLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::cerr << "Error: call to getrlimit failed. Unable to raise max open files allowance." << std::endl;
        return 0;
    }
    // Changes the soft limit alone; a process may move that up to its hard limit without special
    // rights.
    limit.rlim_cur = openFilesSoftLimit(limit.rlim_max, limit.rlim_max == RLIM_INFINITY);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::cerr << "Error: call to setrlimit failed. Unable to raise max open files allowance." << std::endl;
        // rlim_cur already holds the value that was refused, so the limit is read again to return
        // the one in force.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

}  // namespace pelorin
