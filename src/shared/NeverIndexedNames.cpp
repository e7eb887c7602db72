/*
 * Judges single path components by name alone, without touching the disk. Both checks walk one
 * table and then share the test for temporary names, so a new table entry affects indexing at once
 * and the preview through its flag.
 */
#include "shared/NeverIndexedNames.h"

#include "platform/AsciiCase.h"
#include "platform/AtomicFile.h"
#include "platform/StagedFileName.h"

namespace pelorin {

namespace {

struct NeverIndexedName {
    std::string_view name;
    bool served;
};

constexpr NeverIndexedName kNeverIndexedNames[] = {
    {".git", false},
    {".svn", false},
    {".hg", false},
    {".DS_Store", false},
    // Build caches: what is in them is made by builds, never built itself.
    {".pelorin-cache", true},
    {".sass-cache", true},
};

}  // namespace

bool isOwnTemporaryFileName(std::string_view name) {
    return AtomicFile::isTemporaryFileName(name) || StagedFileName::writerOf(name).has_value();
}

bool isNeverIndexedName(std::string_view name) {
    for (const NeverIndexedName& entry : kNeverIndexedNames)
        if (name == entry.name) return true;
    return isOwnTemporaryFileName(name);
}

bool isNeverServedName(std::string_view name) {
    // A served entry does not return early; the name still goes through the temporary-file test
    // below.
    for (const NeverIndexedName& entry : kNeverIndexedNames)
        if (!entry.served && equalsIgnoringASCIICase(name, entry.name)) return true;
    return isOwnTemporaryFileName(name);
}

}  // namespace pelorin
