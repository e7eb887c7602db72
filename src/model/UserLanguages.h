#pragma once
// Adding and removing a project's user-defined languages (languages of its
// own for file extensions the application does not know).
#include <optional>
#include <string>

namespace pelorin {

class LPProject;

class UserLanguages {
public:
    // Why a user-defined language for the extension would not be kept, or
    // nothing when it would be: only extensions of no kind of the
    // application's own (no stylesheet, script, page, image or configuration
    // file) can have one; reading the configuration file drops the others.
    static std::optional<std::string> refusal(const std::string& extension);
    // Adds a language for the extension (a second language of the same
    // extension is made too). False when the project has no settings or no
    // context, or the extension is refused.
    static bool makeUserLanguage(const std::string& extension, LPProject& project);
    // Removes the first language whose extension equals the given one
    // without regard to case. False when there is none.
    static bool deleteUserLanguage(const std::string& extension, LPProject& project);
};

}  // namespace pelorin
