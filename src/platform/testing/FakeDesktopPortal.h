#pragma once
// For tests: a private D-Bus daemon with a desktop settings portal on it
// that tells a colour scheme and announces its changes. Point a
// DesktopColorScheme (or an ApplicationLook) at address(). Main thread; calls
// are answered as the main loop turns.
#include <cstdint>
#include <memory>
#include <string>

namespace pelorin::testing {

class FakeDesktopPortal {
  public:
    // The portal's "color-scheme": 0 no preference, 1 dark, 2 light.
    explicit FakeDesktopPortal(std::uint32_t colorScheme);
    ~FakeDesktopPortal();
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // Whether the daemon runs and the portal is on it.
    bool ok() const;
    std::string address() const;
    // The desktop turns to another scheme: the portal says so.
    void setColorScheme(std::uint32_t colorScheme);
    // How many times the portal was asked for the scheme.
    int reads() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::testing
