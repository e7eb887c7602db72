#pragma once
// What the application program was asked to do on its command line.
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct AppLaunchOptions {
    // "--headless": no window even when a display is there. Without it the
    // program shows its window when it can reach a display.
    bool headless = false;
    bool safeStart = false;
    // Not of the command line: whether the program shows its window, in
    // which case the preview verb opens the address in a browser as the
    // window's Preview does.
    bool showsWindow = false;
    // "--help" or "-h": print usage() and do nothing else.
    bool showHelp = false;
    // Project folders to add when they are not projects yet.
    std::vector<std::string> projectFolders;
    // Options that were not understood: the program prints its usage and
    // exits without starting.
    std::vector<std::string> unknownOptions;

    static AppLaunchOptions parse(int argc, const char* const* argv);
    // What the program accepts, for "--help" and for a mistaken command line.
    static std::string usage();
};

// Raises the soft limit on open files to the smaller of the hard limit and
// 10240; failures are written to standard error and leave the limit alone.
// Returns the soft limit in force afterwards (0 when it cannot be read).
unsigned long long raiseOpenFilesLimit();
// Has the allocator merge small blocks with their free neighbours as they
// are freed, rather than gathering them on lists it sorts out all at once
// when a larger block is asked for: with a big model in memory that pass
// held the main thread for tens of milliseconds at a time.
void mergeFreedMemoryAsItIsFreed();
// The soft limit a hard limit allows (an unlimited hard limit gives 10240).
unsigned long long openFilesSoftLimit(unsigned long long hardLimit, bool hardIsUnlimited);

}  // namespace pelorin
