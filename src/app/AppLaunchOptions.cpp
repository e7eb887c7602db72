#include "app/AppLaunchOptions.h"

#include <sys/resource.h>

#include <algorithm>
#include <iostream>
#include <string_view>

namespace pelorin {

namespace {
constexpr unsigned long long kWantedOpenFiles = 10240;
}

AppLaunchOptions AppLaunchOptions::parse(int argc, const char* const* argv) {
    AppLaunchOptions o;
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (a.empty()) continue;
        if (!onlyPaths && a == "--") {
            onlyPaths = true;
        } else if (!onlyPaths && a == "--headless") {
            o.headless = true;
        } else if (!onlyPaths && a == "--safe-start") {
            o.safeStart = true;
        } else if (!onlyPaths && a.front() == '-') {
            o.unknownOptions.emplace_back(a);
        } else {
            o.projectFolders.emplace_back(a);
        }
    }
    return o;
}

unsigned long long openFilesSoftLimit(unsigned long long hardLimit, bool hardIsUnlimited) {
    return hardIsUnlimited ? kWantedOpenFiles : std::min(hardLimit, kWantedOpenFiles);
}

unsigned long long raiseOpenFilesLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::cerr << "Error: call to getrlimit failed. Unable to raise max open files allowance." << std::endl;
        return 0;
    }
    limit.rlim_cur = openFilesSoftLimit(limit.rlim_max, limit.rlim_max == RLIM_INFINITY);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::cerr << "Error: call to setrlimit failed. Unable to raise max open files allowance." << std::endl;
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

}  // namespace pelorin
