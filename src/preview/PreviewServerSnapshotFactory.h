#pragma once
// Builds the preview server's snapshot on the main thread from the active
// project, the user defaults and what the server controller found: ports,
// the TLS choice and the machine's host name and address.
#include "preview/PreviewServerSnapshot.h"

#include <optional>
#include <string>

namespace pelorin {

class LPProject;
class UserDefaults;

struct PreviewServerSnapshotFactory {
    static constexpr std::string_view helpURL = "https://mirrowdale.com/help/";
    static constexpr std::string_view missingClientScriptWarning =
        "console.warn('Pelorin could not load its browser-refresh script. Reinstall Pelorin to restore "
        "automatic "
        "reloading.');";

    int httpPort = 5757;
    int webSocketPort = 5758;
    bool useTLS = false;
    std::optional<std::string> bonjourHostname;
    std::optional<std::string> lanIPAddress;

    // `project` may be null (nothing is served then). Main thread only.
    PreviewServerSnapshot snapshot(LPProject* project, const UserDefaults& defaults) const;

    // The served folder: the project's folder, or its website root below it.
    static std::string documentRoot(const std::string& projectRoot,
                                    const std::optional<std::string>& websiteRoot);
    // Why the snapshot's served folder serves nothing: it leads (through a
    // link) out of the project's folder. Absent when it is usable.
    static std::optional<std::string> servedRootProblem(const PreviewServerSnapshot& snapshot);
};

}  // namespace pelorin
