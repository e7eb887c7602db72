#pragma once
// A project's hooks from its configuration file, with the approval rule for
// scripts that arrive from elsewhere; the user's default hooks for a new
// project; a new empty hook made in the application.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/HookApprovals.h"
#include "platform/Value.h"

namespace pelorin {

class LPHook;
class LPProject;

// One of the user's default hooks for new projects, as the Hooks settings
// stores it in the user default "defaultHooks": a property list (binary)
// dictionary with "$class" "LPDefaultHookPlaceholder" and the members
// "enabled", "expanded", "scriptType", "name", "runOrder",
// "scriptSourceString", "uuidString" and "predicate" (the condition's keyed
// archive, as data).
struct LPDefaultHookPlaceholder {
    static constexpr const char* className = "LPDefaultHookPlaceholder";

    bool enabled = false;
    bool expanded = false;
    std::int64_t scriptType = 1;
    std::string name = "Untitled Hook";
    std::int64_t runOrder = 0;
    std::string scriptSourceString;
    std::string uuidString;
    Bytes predicate;  // keyed archive of the condition

    std::optional<Bytes> archive() const;
    // Also reads the keyed archive the previous version stored (root object
    // of class "LPDefaultHookPlaceholder"). Missing members take their
    // defaults: no name "Untitled Hook", no script an empty one, no
    // identifier a new one, no condition "inputFullPath CONTAINS[c] ''"
    // inside an OR. Nothing for bytes that are neither, or whose condition
    // is no predicate.
    static std::optional<LPDefaultHookPlaceholder> unarchive(const Bytes& bytes);
};

class HookSync {
public:
    // Brings the project's hooks in step with the "hooks" list of the
    // configuration dictionary. A hook whose script is not empty and that
    // is new to the project, whose script the file changed, or that comes
    // from the file while autoDisableUnknown is on, keeps the file's
    // "enabled" only when the approved hash of its identifier equals the
    // script's SHA-256 text; otherwise it is switched off. Returns the
    // names of the hooks switched off although the file had them enabled,
    // in the file's order. Hooks the file does not name are deleted; the
    // hook of an entry that cannot be read is kept as it is.
    static std::vector<std::string> syncHooks(LPProject& project, const Value::Dictionary& configuration,
                                              const HookApprovals::Map& approvedHashes, bool autoDisableUnknown);

    // Adds one hook per readable archive of the user's default hooks.
    static void installDefaultHooks(LPProject& project, const std::vector<Bytes>& archives);
    // The archives of the user default "defaultHooks" (data elements of an
    // array; anything else gives none).
    static std::vector<Bytes> defaultHookArchives(const Value& defaultHooks);

    // A new hook "Hook #n" with an empty script, matching every file whose
    // path contains the project folder's name. Null without a context.
    static LPHook* makeHook(LPProject& project);
    static LPHook* makeHook(LPProject& project, const LPDefaultHookPlaceholder& placeholder);

    // The keyed archive carried by "predicateDataBase64Encoded" (characters
    // outside the Base64 alphabet are skipped), when it holds a predicate.
    static std::optional<Bytes> restoredPredicate(std::string_view base64);
};

}  // namespace pelorin
