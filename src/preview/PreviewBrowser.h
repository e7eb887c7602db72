#pragma once
// The browser a preview opens in: the desktop's default web browser, the one
// chosen in Pelorin's preferences (user default "previewBrowserID"), or a
// browser installed on this machine, named by its desktop entry
// ("firefox-esr.desktop"). Browsers are found in the XDG application folders
// as entries that handle http addresses; the desktop (DesktopServices) opens
// the address with the chosen one, or with its own handler.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DesktopServices.h"

namespace pelorin {

class UserDefaults;

class PreviewBrowser {
  public:
    static constexpr std::string_view systemDefaultIdentifier = "previewBrowser.systemDefault";
    static constexpr std::string_view appDefaultIdentifier = "previewBrowser.appDefault";

    static PreviewBrowser systemDefault() { return PreviewBrowser(std::string(systemDefaultIdentifier)); }
    static PreviewBrowser appDefault() { return PreviewBrowser(std::string(appDefaultIdentifier)); }
    // Any other identifier names a desktop entry.
    explicit PreviewBrowser(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const { return identifier_; }
    bool isSystemDefault() const { return identifier_ == systemDefaultIdentifier; }
    bool isAppDefault() const { return identifier_ == appDefaultIdentifier; }
    // The desktop entry that opens the preview: the stored choice for the
    // application default; none for the system default.
    std::optional<std::string> desktopEntryID(const UserDefaults& defaults) const;

    // The installed browser that opens the preview; none when the desktop's
    // own handler does (the system default, or a chosen entry that is gone).
    std::optional<DesktopApplication> application(const UserDefaults& defaults) const;
    // Has the desktop open `url` in this browser; false when nothing could
    // be started.
    bool openURL(const std::string& url, const UserDefaults& defaults) const;

    struct Installed {
        std::string identifier;  // the desktop entry's file name
        std::string name;
        std::string exec;
    };
    // Entries in the XDG application folders that handle http addresses, in
    // folder precedence; an entry ID found twice counts once.
    static std::vector<Installed> installedBrowsers();
    static std::optional<Installed> installedBrowser(std::string_view identifier);

    friend bool operator==(const PreviewBrowser& a, const PreviewBrowser& b) {
        return a.identifier_ == b.identifier_;
    }

  private:
    std::string identifier_;
};

}  // namespace pelorin
