#pragma once
// What the tests that run pelorin-ui-harness share: where the program is,
// the environment that keeps it offscreen, reading back the files it
// writes, and finding a widget by name in the tree it writes.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"

namespace pelorin::testing {

inline std::filesystem::path harnessProgram() {
    return std::filesystem::path(PELORIN_BINARY_DIR) / "bin/pelorin-ui-harness";
}

// This process's environment without a display: the harness draws
// offscreen, whatever the developer's shell has.
inline std::map<std::string, std::string> offscreenEnvironment() {
    std::map<std::string, std::string> environment = Process::currentEnvironment();
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    environment["QT_QPA_PLATFORM"] = "offscreen";
    return environment;
}

// The whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A JSON file read back; a discarded value when it is missing or not JSON.
inline nlohmann::json readJson(const std::filesystem::path& path) {
    return nlohmann::json::parse(readFile(path), nullptr, false);
}

// The first widget with that object name in a written tree (a window or
// the list of windows), depth first; null when there is none.
inline nlohmann::json widgetNamed(const nlohmann::json& node, const std::string& name) {
    if (node.is_array()) {
        for (const nlohmann::json& w : node)
            if (nlohmann::json found = widgetNamed(w, name); !found.is_null()) return found;
        return nullptr;
    }
    if (node.value("objectName", "") == name) return node;
    for (const nlohmann::json& child : node.value("children", nlohmann::json::array()))
        if (nlohmann::json found = widgetNamed(child, name); !found.is_null()) return found;
    return nullptr;
}

}  // namespace pelorin::testing
