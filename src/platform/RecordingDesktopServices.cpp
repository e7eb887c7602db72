/*
 * Appends a DesktopCall to one list for each request, in call order, then answers from state set
 * beforehand. The calls that return a bool give the inverse of `startsNothing_`, and the
 * application query returns a copy of the stored list whatever the path.
 */
#include "platform/RecordingDesktopServices.h"

#include <utility>

namespace pelorin {

bool RecordingDesktopServices::openURL(const std::string& url) {
    calls_.push_back({"openURL", {url}});
    return !startsNothing_;
}

void RecordingDesktopServices::revealFiles(const std::vector<std::string>& paths) {
    calls_.push_back({"revealFiles", paths});
}

std::vector<DesktopApplication> RecordingDesktopServices::applicationsForFile(const std::string& path) {
    calls_.push_back({"applicationsForFile", {path}});
    return applications_;
}

bool RecordingDesktopServices::openWith(const DesktopApplication& application,
                                        const std::vector<std::string>& paths) {
    DesktopCall call{"openWith", {application.id}};
    // The ID stays first: application "a" with files "p" and "q" is recorded as "a", "p", "q".
    call.arguments.insert(call.arguments.end(), paths.begin(), paths.end());
    calls_.push_back(std::move(call));
    return !startsNothing_;
}

bool RecordingDesktopServices::composeEmail(const std::string& subject, const std::string& body,
                                            const std::vector<std::string>& attachments) {
    // Subject and body hold positions 0 and 1 even when empty, so attachments begin at position 2.
    DesktopCall call{"composeEmail", {subject, body}};
    call.arguments.insert(call.arguments.end(), attachments.begin(), attachments.end());
    calls_.push_back(std::move(call));
    return !startsNothing_;
}

bool RecordingDesktopServices::openTerminal(const std::string& folder) {
    calls_.push_back({"openTerminal", {folder}});
    return !startsNothing_;
}

void RecordingDesktopServices::setApplications(std::vector<DesktopApplication> applications) {
    applications_ = std::move(applications);
}

}  // namespace pelorin
