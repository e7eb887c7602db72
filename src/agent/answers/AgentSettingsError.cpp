/*
 * Builds the errors with which the settings commands refuse a request, and answers for their code
 * and HTTP status. One table holds the code, status and message template of each case; the factory
 * functions fill the template's places and store the text with the case. The code and status are
 * not stored but read from the table through the case, so they cannot drift apart from it. A
 * refused patch is the exception: its text is put together from three lists, which the error also
 * carries.
 */
#include "agent/answers/AgentSettingsError.h"

#include <algorithm>

#include "platform/ErrorTable.h"

namespace pelorin {

namespace {

// What each case says: its code, its HTTP status (404 for something named
// that does not exist, 409 for a busy model, 422 for a refused value, 500
// for a change that could not be written) and its message with its places.
// A refused patch composes its message from its lists.
struct SettingsErrorRow {
    AgentSettingsError::Case which;
    const char* code;
    int status;
    const char* message;
};

using Case = AgentSettingsError::Case;
// {0} and {1} are filled by position with the values the matching factory passes, so a reworded
// template must keep their meaning. The null template of patchRefused means that message() must
// not be called for that case.
constexpr SettingsErrorRow kSettingsErrors[] = {
    {Case::noProjectAtPath, "noProjectAtPath", 404, "No Pelorin project contains {0}."},
    {Case::unknownLanguage, "unknownLanguage", 422,
     "{0} is not a language Pelorin knows. Ask for the settings schema to see the ones it does."},
    {Case::languageDefaultsUnavailable, "languageDefaultsUnavailable", 404, "This project has no {0} defaults{1}."},
    {Case::patchRefused, "patchRefused", 422, nullptr},
    {Case::unknownGroup, "unknownGroup", 422,
     "{0} is not a group of settings Pelorin knows. Ask for the settings schema to see the ones it does."},
    {Case::groupUnavailable, "groupUnavailable", 404, "This project has no {0} settings yet. Refresh it, then try again."},
    {Case::rowRequired, "rowRequired", 422,
     "{0} holds many rows, so \"row\" is required \xE2\x80\x94 give the {1} of the one to change. Ask for the settings "
     "schema to list them."},
    {Case::unknownRow, "unknownRow", 422, "{0} has no row called {1}. Ask for the settings schema to list the ones it has."},
    {Case::settingsUnavailable, "settingsUnavailable", 404, "That project has no settings yet. Refresh it, then try again."},
    {Case::fileExtensionRequired, "fileExtensionRequired", 422,
     "A user-defined language has one set of defaults per file extension, so \"fileExtension\" is required."},
    {Case::nothingToChange, "nothingToChange", 422, "No settings were given to change."},
    {Case::modelIsIndexing, "modelIsIndexing", 409,
     "Pelorin is reading projects from disk right now. A settings change made during that is discarded, so nothing "
     "was written. Try again once it has finished."},
    {Case::configFileNotWritten, "configFileNotWritten", 500,
     "The change was made, but the configuration file in {0} could not be written (the log says why). Pelorin keeps "
     "the change and tries again until the file is written; until then the file on disk is not read back over it."},
    {Case::dataNotSaved, "dataNotSaved", 500,
     "{0}, but Pelorin could not save its data file: {1} It keeps trying; until it succeeds, the change is lost if "
     "Pelorin quits."},
    {Case::folderOutsideProject, "folderOutsideProject", 422, "{0}"},
    {Case::preferencesNotWritten, "preferencesNotWritten", 500,
     "Nothing was changed: Pelorin could not write its preferences file {0}: {1}"},
};
// Stops the build when the rows are not in the order of the enumeration, so a new case needs its
// row in the matching place.
static_assert(rowsInCaseOrder(kSettingsErrors));

// The values are views, often of temporaries such as quoted(path), which live until the calling
// expression ends. The result is a string of its own, so nothing refers to them afterwards.
std::string message(Case which, std::initializer_list<std::string_view> values = {}) {
    return filledMessage(rowOf(kSettingsErrors, which).message, values);
}
// An object rather than a function, so that a call never finds std::quoted
// (which a std::string argument brings in wherever <iomanip> is included).
const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
// Puts the separator before every item but the first: "a" and "b" give "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

}  // namespace

AgentSettingsError AgentSettingsError::noProjectAtPath(const std::string& path) {
    return {Case::noProjectAtPath, message(Case::noProjectAtPath, {quoted(path)})};
}
AgentSettingsError AgentSettingsError::unknownLanguage(const std::string& code) {
    return {Case::unknownLanguage, message(Case::unknownLanguage, {quoted(code)})};
}
AgentSettingsError AgentSettingsError::languageDefaultsUnavailable(const std::string& language,
                                                                   std::optional<std::string> extension) {
    // The optional part brings its own leading space because {1} stands directly before the full
    // stop. Extension "foo" gives ` defaults for the extension "foo".`, and without one the
    // sentence closes right after "defaults".
    return {Case::languageDefaultsUnavailable,
            message(Case::languageDefaultsUnavailable,
                    {language, extension ? " for the extension " + quoted(*extension) : std::string()})};
}
// Takes the lists by value so that it can sort them and then keep them. For unknown b and a, and
// mistyped "x (expected integer)", the message is "Nothing was changed. No such setting: a, b.
// Wrong type: x (expected integer)."
AgentSettingsError AgentSettingsError::patchRefused(std::vector<std::string> unknown, std::vector<std::string> mistyped,
                                                    std::vector<std::string> uncarriable) {
    // Sorted first, so that the message and the stored lists do not depend on the order in which
    // the problems were found.
    std::sort(unknown.begin(), unknown.end());
    std::sort(mistyped.begin(), mistyped.end());
    std::sort(uncarriable.begin(), uncarriable.end());
    // Entries of the mistyped list that name the type expected are about
    // types; the others are sentences of their own (a value that cannot be
    // used, a field that needs another), which lead the message.
    std::vector<std::string> wrongType, reasons;
    // The text " (expected " is what tells the two kinds apart, so code that builds these entries
    // must keep that wording or a type error will be shown as a reason.
    for (const std::string& entry : mistyped)
        (entry.find(" (expected ") != std::string::npos ? wrongType : reasons).push_back(entry);
    std::string m = "Nothing was changed.";
    if (!reasons.empty()) {
        m = "Nothing was changed: ";
        // Reasons are parted by semicolons and closed by one full stop, as in "Nothing was
        // changed: r1; r2.", so an entry should not end with a full stop of its own.
        for (std::size_t i = 0; i < reasons.size(); ++i) m += (i ? "; " : "") + reasons[i];
        m += ".";
    }
    // The text so far ends with a full stop on both paths, so each further sentence starts with a
    // space and can be left out independently.
    if (!unknown.empty()) m += " No such setting: " + joined(unknown) + ".";
    if (!wrongType.empty()) m += " Wrong type: " + joined(wrongType) + ".";
    if (!uncarriable.empty()) m += " Cannot be set through this API: " + joined(uncarriable) + ".";
    AgentSettingsError e{Case::patchRefused, m};
    // The lists are moved only now that the message has been built from them. The mistyped list is
    // kept whole, with reasons and type errors together.
    e.unknown_ = std::move(unknown);
    e.mistyped_ = std::move(mistyped);
    e.uncarriable_ = std::move(uncarriable);
    return e;
}
AgentSettingsError AgentSettingsError::unknownGroup(const std::string& group) {
    return {Case::unknownGroup, message(Case::unknownGroup, {quoted(group)})};
}
AgentSettingsError AgentSettingsError::groupUnavailable(const std::string& group) {
    return {Case::groupUnavailable, message(Case::groupUnavailable, {group})};
}
// Names the field that identifies a row, so the caller learns what to put in "row": for a group
// identified by ruleName the message asks for "the ruleName of the one to change".
AgentSettingsError AgentSettingsError::rowRequired(const std::string& group,
                                                   const std::string& identityName) {
    return {Case::rowRequired, message(Case::rowRequired, {group, identityName})};
}
AgentSettingsError AgentSettingsError::unknownRow(const std::string& group, const std::string& row) {
    return {Case::unknownRow, message(Case::unknownRow, {group, quoted(row)})};
}
AgentSettingsError AgentSettingsError::settingsUnavailable() {
    return {Case::settingsUnavailable, message(Case::settingsUnavailable)};
}
AgentSettingsError AgentSettingsError::fileExtensionRequired() {
    return {Case::fileExtensionRequired, message(Case::fileExtensionRequired)};
}
AgentSettingsError AgentSettingsError::nothingToChange() { return {Case::nothingToChange, message(Case::nothingToChange)}; }
AgentSettingsError AgentSettingsError::modelIsIndexing() { return {Case::modelIsIndexing, message(Case::modelIsIndexing)}; }

// The edit stays in the model, so callers must not treat this like a refusal that changed nothing.
// dataNotSaved is the same in this, while preferencesNotWritten has the same status of 500 but
// leaves everything unchanged; the code tells them apart.
AgentSettingsError AgentSettingsError::configFileNotWritten(const std::string& projectPath) {
    return {Case::configFileNotWritten, message(Case::configFileNotWritten, {quoted(projectPath)})};
}
AgentSettingsError AgentSettingsError::dataNotSaved(const std::string& what, std::string reason) {
    // The template goes on with a new sentence after the reason, so "disk full" becomes "disk
    // full." and a reason that already ends with a stop is left alone. The empty test must come
    // first, as back() on an empty string is undefined.
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return {Case::dataNotSaved, message(Case::dataNotSaved, {what, reason})};
}
// The reason is the whole message, so it has to be a complete sentence that makes sense by itself.
AgentSettingsError AgentSettingsError::folderOutsideProject(const std::string& reason) {
    return {Case::folderOutsideProject, message(Case::folderOutsideProject, {reason})};
}

AgentSettingsError AgentSettingsError::preferencesNotWritten(const std::string& path, std::string reason) {
    // Here the reason ends the message, and the added stop closes it.
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return {Case::preferencesNotWritten, message(Case::preferencesNotWritten, {quoted(path), reason})};
}

std::string AgentSettingsError::code() const { return rowOf(kSettingsErrors, case_).code; }

int AgentSettingsError::httpStatus() const { return rowOf(kSettingsErrors, case_).status; }

}  // namespace pelorin
