/*
 * Builds the errors that settings requests answer with. Each factory pairs a case with a finished
 * sentence, so the text is fixed when the error is made, while the code and HTTP status are worked
 * out later from the case alone. A refused patch also carries its three lists of entries, sorted
 * in the same order as the message names them.
 */
#include "brokers/AgentSettingsError.h"

#include <algorithm>

namespace pelorin {

namespace {
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
// The separator goes before each item but the first, so no trailing comma has to be removed: a and
// b give "a, b", one item stands alone and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}
}  // namespace

AgentSettingsError AgentSettingsError::noProjectAtPath(std::string path) {
    return {Case::noProjectAtPath, "No Pelorin project contains " + quoted(path) + "."};
}
AgentSettingsError AgentSettingsError::unknownLanguage(std::string code) {
    return {Case::unknownLanguage,
            quoted(code) + " is not a language Pelorin knows. Ask for the settings schema to see the ones it does."};
}
AgentSettingsError AgentSettingsError::languageDefaultsUnavailable(std::string language,
                                                                   std::optional<std::string> extension) {
    // The sentence is built in pieces because the extension is optional; the full stop is added
    // last, so it ends the sentence with or without it.
    std::string m = "This project has no " + language + " defaults";
    if (extension) m += " for the extension " + quoted(*extension);
    return {Case::languageDefaultsUnavailable, m + "."};
}
// Reports everything wrong with a patch at once. The lists are taken by value because they are
// sorted here, used for the message and then moved into the error.
AgentSettingsError AgentSettingsError::patchRefused(std::vector<std::string> unknown, std::vector<std::string> mistyped,
                                                    std::vector<std::string> uncarriable) {
    // Sorting comes before the message is built and before the split below, so both the text and
    // the stored lists have an order that does not depend on how the caller collected them.
    std::sort(unknown.begin(), unknown.end());
    std::sort(mistyped.begin(), mistyped.end());
    std::sort(uncarriable.begin(), uncarriable.end());
    // Entries of the mistyped list that name the type expected are about
    // types; the others are sentences of their own (a value that cannot be
    // used, a field that needs another), which lead the message.
    std::vector<std::string> wrongType, reasons;
    // Walking the sorted list keeps both halves sorted. "size (expected integer)" goes to
    // wrongType and "name cannot be empty" to reasons. The marker text is thus a contract with the
    // code that writes the entries: a type problem worded differently would be shown as a reason.
    for (const std::string& entry : mistyped)
        (entry.find(" (expected ") != std::string::npos ? wrongType : reasons).push_back(entry);
    std::string m = "Nothing was changed.";
    // The reasons replace the plain opening instead of following it, so "Nothing was changed"
    // appears once. They are parted by semicolons because a reason can itself contain commas.
    if (!reasons.empty()) {
        m = "Nothing was changed: ";
        for (std::size_t i = 0; i < reasons.size(); ++i) m += (i ? "; " : "") + reasons[i];
        m += ".";
    }
    // Each remaining sentence starts with a blank and ends with a full stop, so any of them can be
    // left out without disturbing the others.
    if (!unknown.empty()) m += " No such setting: " + joined(unknown) + ".";
    if (!wrongType.empty()) m += " Wrong type: " + joined(wrongType) + ".";
    if (!uncarriable.empty()) m += " Cannot be set through this API: " + joined(uncarriable) + ".";
    // The lists are moved only now, after their last use in the message. The stored mistyped list
    // keeps both kinds of entry together, unlike the text.
    AgentSettingsError e{Case::patchRefused, m};
    e.unknown_ = std::move(unknown);
    e.mistyped_ = std::move(mistyped);
    e.uncarriable_ = std::move(uncarriable);
    return e;
}
AgentSettingsError AgentSettingsError::unknownGroup(std::string group) {
    return {Case::unknownGroup, quoted(group) +
                                    " is not a group of settings Pelorin knows. Ask for the settings schema to see "
                                    "the ones it does."};
}
AgentSettingsError AgentSettingsError::groupUnavailable(std::string group) {
    return {Case::groupUnavailable, "This project has no " + group + " settings yet. Refresh it, then try again."};
}
// The group decides how its rows are told apart, so the caller passes the name of that identifying
// field and the sentence can ask for it. The escaped bytes are a dash in UTF-8.
AgentSettingsError AgentSettingsError::rowRequired(std::string group, std::string identityName) {
    return {Case::rowRequired, group + " holds many rows, so " + quoted("row") + " is required \xE2\x80\x94 give the " +
                                   identityName + " of the one to change. Ask for the settings schema to list them."};
}
AgentSettingsError AgentSettingsError::unknownRow(std::string group, std::string row) {
    return {Case::unknownRow,
            group + " has no row called " + quoted(row) + ". Ask for the settings schema to list the ones it has."};
}
AgentSettingsError AgentSettingsError::settingsUnavailable() {
    return {Case::settingsUnavailable, "That project has no settings yet. Refresh it, then try again."};
}
AgentSettingsError AgentSettingsError::fileExtensionRequired() {
    return {Case::fileExtensionRequired, "A user-defined language has one set of defaults per file extension, so " +
                                             quoted("fileExtension") + " is required."};
}
AgentSettingsError AgentSettingsError::nothingToChange() {
    return {Case::nothingToChange, "No settings were given to change."};
}
AgentSettingsError AgentSettingsError::modelIsIndexing() {
    return {Case::modelIsIndexing,
            "Pelorin is reading projects from disk right now. A settings change made during that is discarded, so "
            "nothing was written. Try again once it has finished."};
}

// Unlike a refused patch, this error is reported with the change already in effect, so a caller
// must not take it to mean that nothing happened.
AgentSettingsError AgentSettingsError::configFileNotWritten(std::string projectPath) {
    return {Case::configFileNotWritten,
            "The change was made, but the configuration file in " + quoted(projectPath) +
                " could not be written (the log says why). Pelorin keeps the change and tries again until the file "
                "is written; until then the file on disk is not read back over it."};
}
// The first argument is the opening of the sentence, saying what was done, and must come without a
// full stop because a comma follows it.
AgentSettingsError AgentSettingsError::dataNotSaved(std::string what, std::string reason) {
    // A reason such as "disk full" gets its full stop here, since another sentence follows; one
    // that already ends with a full stop is not given a second. The empty test has to come first
    // because back() on an empty string is undefined.
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return {Case::dataNotSaved, what + ", but Pelorin could not save its data file: " + reason +
                                    " It keeps trying; until it succeeds, the change is lost if Pelorin quits."};
}

std::string AgentSettingsError::code() const {
    switch (case_) {
        case Case::noProjectAtPath: return "noProjectAtPath";
        case Case::unknownLanguage: return "unknownLanguage";
        case Case::languageDefaultsUnavailable: return "languageDefaultsUnavailable";
        case Case::patchRefused: return "patchRefused";
        case Case::unknownGroup: return "unknownGroup";
        case Case::groupUnavailable: return "groupUnavailable";
        case Case::rowRequired: return "rowRequired";
        case Case::unknownRow: return "unknownRow";
        case Case::settingsUnavailable: return "settingsUnavailable";
        case Case::fileExtensionRequired: return "fileExtensionRequired";
        case Case::nothingToChange: return "nothingToChange";
        case Case::modelIsIndexing: return "modelIsIndexing";
        case Case::configFileNotWritten: return "configFileNotWritten";
        case Case::dataNotSaved: return "dataNotSaved";
    }
    // Reached only for a value outside the enum, as each case above returns.
    return "unexpected";
}

// Missing things give 404, a model that is busy 409 and a failed write 500. The default is 422,
// for requests that were understood but cannot be carried out as given, so a new case falls there
// unless it is listed.
int AgentSettingsError::httpStatus() const {
    switch (case_) {
        case Case::noProjectAtPath:
        case Case::languageDefaultsUnavailable:
        case Case::groupUnavailable:
        case Case::settingsUnavailable: return 404;
        case Case::modelIsIndexing: return 409;
        case Case::configFileNotWritten:
        case Case::dataNotSaved: return 500;
        default: return 422;
    }
}

}  // namespace pelorin
