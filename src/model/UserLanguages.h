#pragma once
// Adding and removing a project's user-defined languages (languages of its
// own for file extensions the application does not know).
#include <string>

namespace pelorin {

class LPProject;

class UserLanguages {
public:
    // Adds a language for the extension (not checked: a second language of
    // the same extension is made too). False when the project has no
    // settings or no context.
    static bool makeUserLanguage(const std::string& extension, LPProject& project);
    // Removes the first language whose extension equals the given one
    // without regard to case. False when there is none.
    static bool deleteUserLanguage(const std::string& extension, LPProject& project);
};

}  // namespace pelorin
