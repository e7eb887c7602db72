#pragma once
// Pushing one of a project's language defaults onto the existing files of
// that language, and selecting those files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

class LPFile;
class LPLanguageDefaults;
class LPProject;

class LanguageSettingsCopy {
public:
    // The project's files below its root folder whose type has no bit
    // outside the mask (a file without a type counts as 0 and is kept). For
    // exactly the other-files mask 0x2000 with an extension: the files of
    // type 0x2000 whose path has that extension, without regard to case.
    static std::vector<LPFile*> files(LPFileType fileTypeMask, const LPProject& project,
                                      const std::optional<std::string>& fileExtension = std::nullopt);

    // Copies the defaults' attribute `key` onto every selected file whose
    // entity has that attribute. False (logged) when the defaults have no
    // such attribute or no value for it; files of entities without it are
    // skipped and named in one log line.
    static bool applyLanguageSetting(const std::string& key, const LPLanguageDefaults& defaults,
                                     LPFileType fileTypeMask, const LPProject& project,
                                     const std::optional<std::string>& fileExtension = std::nullopt);
};

}  // namespace pelorin
