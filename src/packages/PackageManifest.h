#pragma once
// The two places where the application itself writes a project's
// package.json: a starter file when an npm run finds none, and the raise of
// version ranges before an update that would otherwise stay below a
// breaking release. Failures are reported by the result and a diagnostic
// line on standard output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/PackageRecords.h"

namespace pelorin {

class PackageManifest {
public:
    PackageManifest() = delete;

    // The starter file (389 bytes of UTF-8).
    static const std::string& templateData();

    struct Creation {
        bool exists = false;   // a package.json is there afterwards
        bool created = false;  // this call wrote it
    };
    // Writes the starter file (making the folder first) unless a package.json
    // is there already.
    static Creation createPackageJSONFileIfNeeded(const std::string& folder);

    // Before an update: for each breaking update of a package listed in
    // "dependencies", "devDependencies" or "optionalDependencies" with a
    // semver range, the range becomes "^" + the latest version ("*" and
    // ranges that are no semver range, such as tags, links and paths, stay).
    // Only those range texts change: every other byte of the file, member
    // order and layout included, stays, and the file is replaced atomically
    // (and only when a range changed). True when nothing needed raising or
    // the file was rewritten; false when it could not be read, parsed or
    // written (it is then as it was).
    static bool raiseSemVerLimitsIfNeeded(const std::vector<PackageUpdateInfo>& updates,
                                          const std::string& folder);
    // The same on the file's text: the new text, or nothing when the text is
    // not a JSON object.
    static std::optional<std::string> raisedText(std::string_view text,
                                                 const std::vector<PackageUpdateInfo>& breakingUpdates);

    // Whether a dependency's version text is a semver range ("^1.2.0",
    // "~1", ">=1.2 <3", "1.x || 2", "1.0.0 - 2.0.0", "*").
    static bool isSemVerRange(std::string_view range);

    // The members of an object-valued list of the manifest text (0 when the
    // text is not an object or the list is missing or not an object).
    static std::int64_t memberCount(std::string_view manifestText, const char* list);

    // What an installed package says of itself in its package.json.
    struct Facts {
        std::optional<std::string> description;
        // "license" as a name ("MIT"), or the "type" of an object or of each
        // entry of the older "licenses" list, joined with " OR ".
        std::optional<std::string> license;
        // The author's name: "author" as a string without its "<mail>" and
        // "(address)" parts, or the "name" of an author object.
        std::optional<std::string> author;
    };
    // Nothing of a text that is not a JSON object; blank values count as none.
    static Facts facts(std::string_view manifestText);
};

}  // namespace pelorin
