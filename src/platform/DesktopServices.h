#pragma once
// What the application asks of the user's desktop: open a web address in the
// default browser, show files in the file manager, list and use the
// applications that open a file, and open a terminal in a folder.
//
// Everything goes through the shared instance, so tests put a recording
// instance in its place (RecordingDesktopServices) and check what would have
// been asked, without starting anything. Programs are always started with an
// argument vector (and a working folder), never through a shell.
//
// Use from the main thread.
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

// An application installed on this machine, as its desktop entry describes
// it (freedesktop "Desktop Entry" files under .../applications).
struct DesktopApplication {
    std::string id;           // desktop file ID, e.g. "org.example.Editor.desktop"
    std::string name;         // Name=
    std::string exec;         // Exec= as written (escapes already undone)
    std::string icon;         // Icon=, may be empty
    std::string desktopFile;  // the entry's own path
    bool isDefault = false;   // the user's default for the file's type

    bool operator==(const DesktopApplication&) const = default;
};

class DesktopServices {
public:
    virtual ~DesktopServices();

    // Opens a web address (or any URL) with the desktop's handler for it.
    // Returns false when no program could be started.
    virtual bool openURL(const std::string& url) = 0;

    // Shows the files (absolute paths) selected in the file manager; when no
    // file manager answers, opens the folders that hold them.
    virtual void revealFiles(const std::vector<std::string>& paths) = 0;

    // The applications that say they open the file's type, the user's
    // default first (isDefault), then the others by name.
    virtual std::vector<DesktopApplication> applicationsForFile(const std::string& path) = 0;

    // Opens the files with the application: its Exec line with the field
    // codes replaced by the files as separate arguments. Returns false when
    // the program could not be started.
    virtual bool openWith(const DesktopApplication& application, const std::vector<std::string>& paths) = 0;

    // Opens a terminal window whose working folder is `folder`. Returns
    // false when no terminal program was found or started.
    virtual bool openTerminal(const std::string& folder) = 0;

    // Opens a new message in the user's mail program with the subject, the
    // body and the files (absolute paths) attached; the user sends it.
    // Returns false when no mail program could be started.
    virtual bool composeEmail(const std::string& subject, const std::string& body,
                              const std::vector<std::string>& attachments) = 0;

    // The instance in use: the real desktop unless another was installed.
    static DesktopServices& shared();
    // Puts `services` in use and returns the instance used before (null
    // while the real one was in use); installing null brings back the real
    // desktop.
    static std::shared_ptr<DesktopServices> install(std::shared_ptr<DesktopServices> services);
};

}  // namespace pelorin
