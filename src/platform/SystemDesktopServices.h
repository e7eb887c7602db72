#pragma once
// The real desktop: xdg-open for web addresses and folders, the file
// manager's org.freedesktop.FileManager1 interface on the session bus for
// revealing files, desktop entries and mimeapps.list for the applications of
// a file type, and the system's terminal program.
#include <string>
#include <vector>

#include "platform/DesktopServices.h"

namespace pelorin {

class SystemDesktopServices : public DesktopServices {
public:
    // Where desktop entries and mimeapps.list files are looked for, most
    // important first.
    struct Folders {
        std::vector<std::string> dataDirs;    // XDG_DATA_HOME, then XDG_DATA_DIRS
        std::vector<std::string> configDirs;  // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS
        static Folders fromEnvironment();
    };

    SystemDesktopServices();
    explicit SystemDesktopServices(Folders folders);

    bool openURL(const std::string& url) override;
    void revealFiles(const std::vector<std::string>& paths) override;
    std::vector<DesktopApplication> applicationsForFile(const std::string& path) override;
    bool openWith(const DesktopApplication& application, const std::vector<std::string>& paths) override;
    bool openTerminal(const std::string& folder) override;
    bool composeEmail(const std::string& subject, const std::string& body,
                      const std::vector<std::string>& attachments) override;
    // The mail program's arguments for composeEmail.
    static std::vector<std::string> emailArguments(const std::string& subject, const std::string& body,
                                                   const std::vector<std::string>& attachments);

    // The applications for the types (a file's type first, then the types
    // it inherits from): the first default found for them, then the added
    // associations, then the entries that list the types, by name; an
    // application removed from a type's associations is left out unless it
    // is the default.
    std::vector<DesktopApplication> applicationsForTypes(const std::vector<std::string>& mimeTypes) const;

    // The terminal program to start, searched in `searchPath` (colon
    // separated): x-terminal-emulator (the system's choice), else the first
    // of the common terminals found. Empty when there is none.
    static std::string terminalProgram(const std::string& searchPath);

    // The folders whose opening stands in for revealing the paths: each
    // path's parent folder, once, in order.
    static std::vector<std::string> revealFallbackFolders(const std::vector<std::string>& paths);

private:
    Folders folders_;
};

}  // namespace pelorin
