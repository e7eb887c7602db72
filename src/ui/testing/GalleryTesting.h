#pragma once
// Reading back the gallery's map (OUTPUT.json beside its picture): where an
// item of a section, in a state, light or dark, was drawn.
#include <string>

#include <QRect>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelorin::testing {

inline QRect galleryCell(const nlohmann::json& map, const std::string& section, const std::string& state, bool dark) {
    for (const nlohmann::json& c : map["cells"]) {
        if (c["section"] == section && c["state"] == state && c["appearance"] == (dark ? "dark" : "light")) {
            const nlohmann::json& r = c["rect"];
            return {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
        }
    }
    ADD_FAILURE() << "no cell " << section << " / " << state;
    return {};
}

}  // namespace pelorin::testing
