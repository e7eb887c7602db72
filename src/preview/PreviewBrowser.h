#pragma once
// The browser a preview opens in: the desktop's default web browser, the one
// chosen in Pelorin's preferences (user default "previewBrowserID"), or a
// browser installed on this machine, named by its desktop entry
// ("firefox-esr.desktop"). Browsers are found in the XDG application folders
// as entries that handle http addresses, and started without a shell.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The entry's name, "System Default", "Pelorin Default", or the identifier
    // when no entry is found.
    std::string displayName() const;
    // The desktop entry that opens the preview: the stored choice for the
    // application default; none for the system default.
    std::optional<std::string> desktopEntryID(const UserDefaults& defaults) const;

    // The command that opens `url`: the entry's Exec line with the address in
    // place of its field code, else "xdg-open url". argv[0] is the program.
    std::vector<std::string> openCommand(const std::string& url, const UserDefaults& defaults) const;
    // Starts the command detached from us; false when it could not start.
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
    // Splits an Exec line by the desktop-entry quoting rules and puts `url`
    // in place of %u, %U, %f or %F (added at the end when none is there);
    // other field codes are dropped.
    static std::vector<std::string> execArguments(std::string_view exec, const std::string& url);

    friend bool operator==(const PreviewBrowser& a, const PreviewBrowser& b) {
        return a.identifier_ == b.identifier_;
    }

  private:
    std::string identifier_;
};

// Starts a program with its arguments, without a shell, in a new session so
// that it outlives us; its output goes nowhere. False when it cannot start.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace pelorin
