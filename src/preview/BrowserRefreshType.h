#pragma once
// How a page is asked to refresh: its stylesheets swapped in place (with or
// without an animated transition), a reload, or a return to the preview's
// root. The raw value is the command code the page script reads.
#include <optional>
#include <string_view>

namespace pelorin {

enum class BrowserRefreshType { inject, injectWithAnimation, full, resetToRoot };

constexpr std::string_view rawValue(BrowserRefreshType type) {
    switch (type) {
        case BrowserRefreshType::inject:
            return "ina";
        case BrowserRefreshType::injectWithAnimation:
            return "ia";
        case BrowserRefreshType::full:
            return "r";
        case BrowserRefreshType::resetToRoot:
            return "rtr";
    }
    return "r";
}

constexpr bool isInjection(BrowserRefreshType type) {
    return type == BrowserRefreshType::inject || type == BrowserRefreshType::injectWithAnimation;
}

}  // namespace pelorin
