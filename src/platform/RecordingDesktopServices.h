#pragma once
// Desktop services that start nothing: every call is recorded with its
// arguments, for tests and for the interface harness. applicationsForFile
// answers with the applications given to setApplications.
#include <string>
#include <vector>

#include "platform/DesktopServices.h"

namespace pelorin {

struct DesktopCall {
    // "openURL", "revealFiles", "applicationsForFile", "openWith",
    // "openTerminal", "composeEmail"
    std::string action;
    // openURL: the URL; revealFiles and applicationsForFile: the paths;
    // openWith: the application's ID, then the paths; openTerminal: the folder;
    // composeEmail: the subject, the body, then the attached files.
    std::vector<std::string> arguments;

    bool operator==(const DesktopCall&) const = default;
};

class RecordingDesktopServices : public DesktopServices {
public:
    bool openURL(const std::string& url) override;
    void revealFiles(const std::vector<std::string>& paths) override;
    std::vector<DesktopApplication> applicationsForFile(const std::string& path) override;
    bool openWith(const DesktopApplication& application, const std::vector<std::string>& paths) override;
    bool openTerminal(const std::string& folder) override;
    bool composeEmail(const std::string& subject, const std::string& body,
                      const std::vector<std::string>& attachments) override;

    // With `startsNothing`, every call that would start a program fails
    // (as on a desktop without a browser, say); calls are still recorded.
    void setStartsNothing(bool startsNothing) { startsNothing_ = startsNothing; }

    // What applicationsForFile answers (for every file).
    void setApplications(std::vector<DesktopApplication> applications);

    const std::vector<DesktopCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }

private:
    std::vector<DesktopCall> calls_;
    std::vector<DesktopApplication> applications_;
    bool startsNothing_ = false;
};

}  // namespace pelorin
