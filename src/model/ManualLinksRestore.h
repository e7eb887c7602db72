#pragma once
// Restoring the import links the user made by hand (prepended and appended
// files) from "manualImportLinks" of a configuration file, after indexing
// has walked the folder and scanned the import statements.
#include <cstdint>
#include <functional>

#include "platform/Value.h"

namespace pelorin {

class LPFile;
class LPImportLink;
class LPProject;

class ManualLinksRestore {
public:
    // Called with a linked file that lost its last importer through a
    // removed manual link and whose output action was not chosen by the
    // user, so that its automatic output action can be applied again.
    using LinkedFileReleased = std::function<void(LPFile& linkedFile)>;

    // For each JavaScript or CoffeeScript base file the dictionary lists:
    // updates its manual links, creates missing ones at their positions and
    // removes manual links the list no longer names. Scanned links are only
    // reordered (types 0 and 1) or left alone. A position out of range is
    // clamped; a linked path outside the project is ignored (logged).
    static void syncManualImportLinks(LPProject& project, const Value::Dictionary* configuration,
                                      const LinkedFileReleased& released = {});

    // Moves the link to the index among the base file's imports (to the end
    // when the index is past it).
    static void move(LPImportLink& link, std::int64_t index, LPFile& baseFile);
};

}  // namespace pelorin
