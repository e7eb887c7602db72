/*
 * Keeps the installed DesktopServices instance in one shared slot and falls back to a
 * SystemDesktopServices, built on first use, while the slot is empty.
 */
#include "platform/DesktopServices.h"

#include <utility>

#include "platform/SystemDesktopServices.h"

namespace pelorin {

namespace {

std::shared_ptr<DesktopServices>& installed() {
    static std::shared_ptr<DesktopServices> services;
    return services;
}

}  // namespace

DesktopServices::~DesktopServices() = default;

DesktopServices& DesktopServices::shared() {
    if (auto& services = installed()) return *services;
    static SystemDesktopServices system;
    return system;
}

std::shared_ptr<DesktopServices> DesktopServices::install(std::shared_ptr<DesktopServices> services) {
    // The previous instance goes to the caller, who can reinstall it later.
    return std::exchange(installed(), std::move(services));
}

}  // namespace pelorin
