/*
 * Decides whether a project folder may be emptied for a Foundation install. inspect() only looks
 * and returns a verdict; confirm() turns it into a yes or no, showing an alert unless the folder
 * holds nothing but ignored names. Neither deletes anything, so the caller must call confirm()
 * first and go on only when it returns true.
 */
#include "ui/settings/frameworks/FoundationInstallGate.h"

#include <strings.h>

#include <cstdlib>

#include "platform/AlertService.h"

namespace pelorin {

bool FoundationInstallGate::isIgnoredName(const std::string& name) {
    for (const char* ignored : {".DS_Store", "config.pelorin3", ".config.pelorin3"})
        if (::strcasecmp(name.c_str(), ignored) == 0) return true;
    return false;
}

FoundationInstallGate::Outcome FoundationInstallGate::inspect(const std::filesystem::path& folder) {
    Outcome out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened ends here, so it is never mistaken for an empty
    // one.
    if (ec) {
        out.verdict = Verdict::refuse;
        out.reason = "Pelorin could not list the items in \"" + folder.string() + "\" (" + ec.message() +
                     "), so it cannot tell what installing Foundation would delete. Nothing was changed.";
        return out;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            out.verdict = Verdict::refuse;
            out.reason = "Pelorin could not list every item in \"" + folder.string() + "\" (" + ec.message() +
                         "), so it cannot tell what installing Foundation would delete. Nothing was changed.";
            return out;
        }
        // One entry that counts is enough to need the user's consent, so the rest is not read.
        // Subfolders count by their own name and are not entered.
        if (!isIgnoredName(it->path().filename().string())) {
            out.verdict = Verdict::ask;
            return out;
        }
    }
    out.verdict = Verdict::install;
    return out;
}

std::string FoundationInstallGate::questionText(const std::string& folder, const std::string& home) {
    std::string shown = folder;
    // The slash keeps the match to whole path parts: with home "/Users/a", "/Users/a/site" becomes
    // "~/site" but "/Users/ab" stays as it is. An empty home shortens nothing.
    if (!home.empty() && (shown == home || shown.rfind(home + "/", 0) == 0))
        shown = "~" + shown.substr(home.size());
    return "Foundation must be installed in a completely empty folder. If you click \u201cProceed\u201d, "
           "Pelorin will "
           "permanently delete all existing files and folders in \u201c" +
           shown + "\u201d. Are you sure?";
}

bool FoundationInstallGate::confirm(const std::filesystem::path& folder) {
    const Outcome outcome = inspect(folder);
    switch (outcome.verdict) {
        case Verdict::install:
            return true;
        // Offers no way to proceed: the alert has one button and the answer is no whatever
        // happens.
        case Verdict::refuse: {
            AlertRequest refusal;
            refusal.messageText = "Foundation Was Not Installed";
            refusal.informativeText = outcome.reason;
            refusal.buttons = {"OK"};
            AlertService::run(refusal);
            return false;
        }
        case Verdict::ask:
            break;
    }
    AlertRequest question;
    question.messageText = "Delete All Items In This Project?";
    const char* home = std::getenv("HOME");
    question.informativeText = questionText(folder.string(), home ? home : "");
    question.buttons = {"Cancel", "Proceed"};
    question.style = AlertStyle::critical;
    // "Proceed" is the second button, so changing the button order would turn the meaning round.
    // Any other answer counts as no.
    return AlertService::run(question) == kAlertSecondButtonReturn;
}

}  // namespace pelorin
