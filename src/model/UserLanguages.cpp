/*
 * Decides which file extensions may have a user-defined language, and adds such languages to a
 * project's settings or removes them. Creation goes through refusal first, so an extension with a
 * built-in file type never gets an entry here; deletion skips that check and simply looks for a
 * matching entry. Both report false when the project has no settings or no context.
 */
#include "model/UserLanguages.h"

#include "model/Entities.h"
#include "shared/LPConstants.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// Folds only ASCII A to Z, so "FOO" equals "foo" while other bytes must match exactly.
bool sameExtension(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

// An empty result means the extension is allowed; otherwise the text is the reason to show.
std::optional<std::string> UserLanguages::refusal(const std::string& extension) {
    if (extension.empty()) return std::string("a user-defined language needs a file extension");
    const LPFileType type = LPFileTypeForExtension(extension);
    if (type == LPFileTypeOther) return std::nullopt;
    const std::string owner = type == LPFileTypeConfigFile
                                  ? std::string("the project configuration file")
                                  : UILanguageNameForFileType(type) + " files, which have settings of their own";
    return "\"" + extension + "\" is the extension of " + owner +
           "; a user-defined language is only for an extension Pelorin does not know, and one for \"" + extension +
           "\" would not be kept";
}

bool UserLanguages::makeUserLanguage(const std::string& extension, LPProject& project) {
    LPProjectSettings* settings = project.settings();
    ObjectContext* context = project.context();
    // A refusal holding text counts as true here, and its wording is dropped; callers wanting the
    // reason call refusal themselves.
    if (!settings || !context || refusal(extension)) return false;
    LPLanguageDefaultsUSER* language = context->insert<LPLanguageDefaultsUSER>();
    if (!language) return false;
    language->setFileExtension(extension);
    language->setAutoOutputAction(std::int64_t{0});
    language->setAutoOutputPathStyle(std::int64_t{0});
    language->setAutoOutputPathRelativePath(std::string());
    language->setAutoOutputPathReplace1(std::string());
    language->setAutoOutputPathReplace2(std::string());
    language->setShouldRunCacheBuster(false);
    language->setHtmlMinifierStyle(std::int64_t{0});
    language->setParentProjectSettings(settings);
    // The dot is added here, so the extension comes without one: "foo" gives "*.foo" with an
    // active build folder and "*-output.foo" otherwise, an unset flag counting as inactive.
    language->setAutoOutputPathFilenamePattern(
        (settings->buildFolderActive().value_or(false) ? "*." : "*-output.") + extension);
    return true;
}

bool UserLanguages::deleteUserLanguage(const std::string& extension, LPProject& project) {
    LPProjectSettings* settings = project.settings();
    ObjectContext* context = project.context();
    if (!settings || !context || extension.empty()) return false;
    for (LPLanguageDefaultsUSER* language : settings->languageDefaultsUserDefined()) {
        std::optional<std::string> own = language->fileExtension();
        // Entries with no extension set are passed over.
        if (!own || !sameExtension(*own, extension)) continue;
        // Detached from the settings before deletion. Returning straight afterwards also means the
        // loop does not continue over a list whose entry was just removed.
        language->setParentProjectSettings(nullptr);
        context->deleteObject(language);
        context->processPendingChanges();
        return true;
    }
    return false;
}

}  // namespace pelorin
