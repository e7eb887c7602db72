// The memory a large configuration file costs, measured on a real headless
// pelorin-app in a temporary home: a project whose config.pelorin3 has
// 200,000 file entries (about 32 MB; entries for files the folder does not
// hold, as a pulled file may have) is added, and once the application is idle
// again its resident memory is read, then again after a refresh of the
// project, which reads the file once more. The reference is the same
// application with a project without a configuration file, in the same run.
// Printed: the resident memory of both, their difference and the peak.
// Target: the difference stays within a few megabytes (the parsed file is let
// go once applied, and its memory given back to the system).
//
//   config_memory_bench [--entries 200000] [--keep]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/BenchSupport.h"
#include "support/HeadlessApp.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

// VmRSS or VmHWM of the process, in kilobytes.
double statusKilobytes(int pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size());
    return 0;
}

// The resident memory once it has stopped falling: the release of freed
// memory waits for a quiet second.
double settledResidentKilobytes(int pid) {
    double last = statusKilobytes(pid, "VmRSS:");
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const double now = statusKilobytes(pid, "VmRSS:");
        if (now >= last - 256) return now;
        last = now;
    }
    return last;
}

void writeConfiguration(const fs::path& folder, int entries) {
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    char name[128], output[128];
    for (int i = 0; i < entries; ++i) {
        std::snprintf(name, sizeof name, "/src/deep/folder/%04d/some-file-name-%06d.scss", i / 100, i);
        std::snprintf(output, sizeof output, "/css/out/%04d/some-file-name-%06d.css", i / 100, i);
        files[name] = {{"ft", 4}, {"oA", 0}, {"oF", 2}, {"oAP", output}, {"sMS", 1}};
    }
    const nlohmann::ordered_json configuration = {{"settingsFileVersion", "3"},
                                                  {"creatorBuild", "999999"},
                                                  {"projectSettings", nlohmann::ordered_json::object()},
                                                  {"files", files},
                                                  {"manualImportLinks", nlohmann::ordered_json::object()}};
    std::ofstream(folder / "config.pelorin3") << configuration.dump(1);
}

struct Reading {
    double added = 0, refreshed = 0, peak = 0;
};

Reading measure(const fs::path& root, const fs::path& project) {
    bench::HeadlessApp app(root, {});
    Reading r;
    if (!app.waitUntilListening(project)) {
        std::fprintf(stderr, "the application did not start\n");
        return r;
    }
    app.client({"add", project.string()}, project, std::chrono::seconds(600));
    app.client({"wait", "--timeout", "600"}, project, std::chrono::seconds(620));
    r.added = settledResidentKilobytes(app.pid());
    app.client({"refresh", project.string()}, project, std::chrono::seconds(600));
    app.client({"wait", "--timeout", "600"}, project, std::chrono::seconds(620));
    r.refreshed = settledResidentKilobytes(app.pid());
    r.peak = statusKilobytes(app.pid(), "VmHWM:");
    app.stop();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 200000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--entries" && i + 1 < argc) entries = std::atoi(argv[++i]);
        if (a == "--keep") keep = true;
    }
    const fs::path root = bench::makeTempFolder("pelorin-config-memory-");
    for (const char* name : {"plain", "large"}) {
        fs::create_directories(root / name / "project/src");
        std::ofstream(root / name / "project/src/a.scss") << "a { color: red; }\n";
    }
    writeConfiguration(root / "large/project", entries);
    std::printf("configuration file: %d entries, %.1f MB\n", entries,
                static_cast<double>(fs::file_size(root / "large/project/config.pelorin3")) / 1e6);

    const Reading plain = measure(root / "plain", root / "plain/project");
    const Reading large = measure(root / "large", root / "large/project");
    std::printf("resident after add, MB:     without the file %.1f, with it %.1f, difference %.1f\n",
                plain.added / 1024, large.added / 1024, (large.added - plain.added) / 1024);
    std::printf("resident after refresh, MB: without the file %.1f, with it %.1f, difference %.1f\n",
                plain.refreshed / 1024, large.refreshed / 1024, (large.refreshed - plain.refreshed) / 1024);
    std::printf("peak, MB:                   without the file %.1f, with it %.1f\n", plain.peak / 1024,
                large.peak / 1024);
    if (!keep) fs::remove_all(root);
    return 0;
}
