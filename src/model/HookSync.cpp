/*
 * Turns the hook entries of a configuration dictionary into a project's stored hooks, and archives
 * of default hooks into new ones. On the file's path each entry is type-checked, matched by
 * identifier to a hook of the project, then written into that hook or a new one; hooks that no
 * entry claimed are deleted last. A script that needs approval runs on only if the hash approved
 * for this project and identifier equals its own. On the other path, archive bytes become a
 * placeholder, from a flat dictionary or a keyed archive, and the placeholder fills a fresh hook.
 * Both paths test-read a condition's archive before keeping it.
 */
#include "model/HookSync.h"

#include <algorithm>

#include "model/ApprovalKeys.h"
#include "model/ConfigValueReads.h"
#include "model/Entities.h"
#include "model/PSKeys.h"
#include "model/ProjectConfigFile.h"
#include "model/SettingsSyncer.h"
#include "platform/Base64.h"
#include "platform/KeyedArchive.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/Uuid.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

namespace H = PSDictKey::Hook;

// What older files and archives name the script type.
constexpr const char* kOlderScriptTypeKey = "hookType";

using configvalues::isNumberLike;
using configvalues::member;

// No root folder and a folder without a path both give an empty string, so the result can go
// straight into a log text or a path function.
std::string rootPathOf(const LPProject& project) {
    LPProjectRootFolder* root = project.rootFolder();
    return root ? root->inputFullPath().value_or("") : std::string();
}

std::optional<Bytes> archiveOf(const Predicate& predicate) { return archivePredicate(predicate); }

// The single comparison still sits inside an OR. The tests compare the whole predicate, so
// dropping the wrapper changes what counts as the same condition.
Predicate pathContains(const std::string& text) {
    return Predicate::orPredicate({Predicate::comparison("inputFullPath", PredicateOperator::Contains, Value(text),
                                                         PredicateCaseInsensitive)});
}

// Decodes the whole archive and throws the result away. It is the gate for condition bytes that
// are then stored as they came, without being written anew.
bool holdsPredicate(const Bytes& bytes) {
    return unarchivePredicate(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .has_value();
}

// One hook entry of the file, read; nullopt when a member is missing or of
// the wrong kind.
struct HookEntry {
    std::string name;
    std::string script;
    std::int64_t runOrder = 0;
    std::int64_t scriptType = 1;
    bool enabled = false;
    std::string uuid;
    // Still Base64 text. Unset means the entry had no such key; text that fails to decode is found
    // out later, in syncHooks, and does not refuse the entry.
    std::optional<std::string> predicateText;
};

// All or nothing: one bad member refuses the entry, so syncHooks does not write half of it into a
// hook.
std::optional<HookEntry> readEntry(const Value::Dictionary& entry) {
    const Value* script = member(entry, H::scriptSourceString);
    const Value* runOrder = member(entry, H::runOrder);
    // Older files name the script type "hookType".
    const Value* scriptType = member(entry, H::scriptType);
    // The older key is consulted only if the newer one is absent. With scriptType 2 and hookType 0
    // the result is 2, and a scriptType of the wrong kind refuses the entry even beside a good
    // hookType.
    if (!scriptType) scriptType = member(entry, kOlderScriptTypeKey);
    const Value* enabled = member(entry, H::enabled);
    const Value* name = member(entry, H::name);
    const Value* uuid = member(entry, H::uuid);
    const Value* predicate = member(entry, H::predicateDataBase64Encoded);
    // The number members are passed on without a null check, so isNumberLike has to answer false
    // for a missing one. The dereferences below rest on this test.
    if (!script || !script->isString() || !isNumberLike(runOrder) || !isNumberLike(scriptType) ||
        !isNumberLike(enabled) || !name || !name->isString() || !uuid || !uuid->isString()) {
        return std::nullopt;
    }
    // A hook without a condition is written without the key.
    if (predicate && !predicate->isString()) return std::nullopt;
    HookEntry e;
    e.name = *name->stringPtr();
    e.script = *script->stringPtr();
    // A boolean counts as 1 or 0, so a run order of true is stored as 1.
    e.runOrder = runOrder->isBool() ? (*runOrder->boolPtr() ? 1 : 0) : *runOrder->toInteger();
    e.scriptType = scriptType->isBool() ? (*scriptType->boolPtr() ? 1 : 0) : *scriptType->toInteger();
    e.enabled = enabled->toBool().value_or(false);
    e.uuid = *uuid->stringPtr();
    if (predicate) e.predicateText = *predicate->stringPtr();
    return e;
}

}  // namespace

// Padding is dropped along with line breaks, then worked out again from the length. For example
// "QUJD\nRA==" shrinks to the six characters "QUJDRA" and gets two "=" back.
std::optional<Bytes> HookSync::restoredPredicate(std::string_view base64) {
    std::string clean;
    clean.reserve(base64.size());
    for (char c : base64) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/') {
            clean.push_back(c);
        }
    }
    // A lone leftover character carries six bits, less than one byte, so no padding can complete
    // it. Five characters are refused here, while six or seven can be padded to eight.
    if (clean.size() % 4 == 1) return std::nullopt;
    while (clean.size() % 4 != 0) clean.push_back('=');
    std::optional<Bytes> bytes = base64Decode(clean);
    if (!bytes || bytes->empty() || !holdsPredicate(*bytes)) return std::nullopt;
    return bytes;
}

// Works by claiming: every hook starts as a candidate for deletion, and an entry naming it takes
// it off that list. Without a context nothing changes, and the empty result looks the same as
// "nothing switched off".
std::vector<std::string> HookSync::syncHooks(LPProject& project, const Value::Dictionary& configuration,
                                             const HookApprovals::Map& approvedHashes, bool autoDisableUnknown) {
    std::vector<std::string> switchedOff;
    ObjectContext* context = project.context();
    if (!context) return switchedOff;

    // A copy taken before any insert. Hooks added in the loop are not in it, so they can neither
    // be claimed by a later entry nor be deleted at the end.
    std::vector<LPHook*> remaining = project.hooks().toVector();
    // Identifiers are compared exactly, including case. A claimed hook leaves the list, so when
    // two entries carry the same identifier the first updates the existing hook and the second
    // gets null and makes another.
    auto takeRemaining = [&](const std::string& uuid) -> LPHook* {
        auto it = std::find_if(remaining.begin(), remaining.end(),
                               [&](LPHook* hook) { return hook->uuidString() == std::optional<std::string>(uuid); });
        if (it == remaining.end()) return nullptr;
        LPHook* hook = *it;
        remaining.erase(it);
        return hook;
    };

    const Value* list = member(configuration, PSDictKey::RootKey::hooks);
    const Value::Array* entries = list ? list->arrayPtr() : nullptr;
    // One element that is no dictionary discards the whole list. The loop then has nothing to do
    // and the project's hooks are deleted, just as with a missing list. The loop's unchecked
    // dictionaryPtr dereference depends on this.
    if (entries && !std::all_of(entries->begin(), entries->end(), [](const Value& v) { return v.isDictionary(); })) {
        entries = nullptr;
    }

    for (const Value& value : entries ? *entries : Value::Array{}) {
        const Value::Dictionary& raw = *value.dictionaryPtr();
        std::optional<HookEntry> entry = readEntry(raw);
        if (!entry) {
            SettingsSyncer::log(
                "LPModelController error: one or more key attributes of a hook were missing from the "
                "config-file dict for project at path: " +
                rootPathOf(project));
            // The project's hook of that identifier stays as it is rather
            // than being lost with the next write of the file.
            if (const Value* uuid = member(raw, H::uuid); uuid && uuid->isString()) takeRemaining(*uuid->stringPtr());
            continue;
        }

        LPHook* hook = takeRemaining(entry->uuid);
        // With the setting on, even a known hook with an unchanged script has to be approved.
        bool needsApproval = autoDisableUnknown;
        if (hook) {
            // A changed script is as unknown as a new hook.
            if (hook->scriptSourceString().value_or("") != entry->script) needsApproval = true;
        } else {
            // Nothing is written when the insert fails: the entry is passed over and its name is
            // not reported.
            hook = context->insert<LPHook>();
            if (!hook) continue;
            hook->setParentProject(&project);
            hook->setUuidString(entry->uuid);
            needsApproval = true;
        }

        // From here known and new hooks are treated alike. The script comparison above must stay
        // ahead of setScriptSourceString, which overwrites the old text it looks at.
        hook->setRunOrder(entry->runOrder);
        hook->setScriptType(entry->scriptType);
        hook->setName(entry->name);
        hook->setScriptSourceString(entry->script);
        // A condition that cannot be restored ends as no condition, the same as a missing key; the
        // rest of the entry still applies.
        std::optional<Bytes> predicate =
            entry->predicateText ? restoredPredicate(*entry->predicateText) : std::nullopt;
        hook->setPredicate(predicate);

        // An empty script skips approval altogether, even with autoDisableUnknown on, and takes
        // the file's value.
        if (!entry->script.empty() && needsApproval) {
            // Approved for this project: the same hook in another clone
            // may run a script of the same text over other files.
            const std::optional<std::string> approved =
                ApprovalKeys::scriptApproval(approvedHashes, project.uuid().value_or(""), entry->uuid);
            // A missing approval is an empty optional, which equals no string, so it counts as not
            // approved. The hashes are compared as text, so a difference in letter case fails too.
            const bool isApproved = approved == HookScript::approvalHash(entry->script);
            if (isApproved) {
                hook->setEnabled(entry->enabled);
            } else {
                hook->setEnabled(false);
                // Only a hook the file wanted on is reported. One that was off in the file anyway
                // ends up off without a word.
                if (entry->enabled) switchedOff.push_back(entry->name);
            }
        } else {
            hook->setEnabled(entry->enabled);
        }
    }

    // What is left was named neither by a readable entry nor by a malformed one with a string
    // identifier.
    for (LPHook* hook : remaining) context->deleteObject(hook);
    context->processPendingChanges();
    return switchedOff;
}

// Elements that are not data are dropped silently, and a value that is no array gives an empty
// list.
std::vector<Bytes> HookSync::defaultHookArchives(const Value& defaultHooks) {
    std::vector<Bytes> archives;
    if (const Value::Array* array = defaultHooks.arrayPtr()) {
        for (const Value& element : *array) {
            if (const Bytes* data = element.dataPtr()) archives.push_back(*data);
        }
    }
    return archives;
}

// A damaged archive is logged and passed over. Run orders come from the project's hook count at
// each call, so a skipped archive leaves no gap in them.
void HookSync::installDefaultHooks(LPProject& project, const std::vector<Bytes>& archives) {
    for (const Bytes& archive : archives) {
        std::optional<LPDefaultHookPlaceholder> placeholder = LPDefaultHookPlaceholder::unarchive(archive);
        if (!placeholder) {
            SettingsSyncer::log("ERROR unarchiving an encoded LPDefaultHookPlaceholder object archive.");
            continue;
        }
        makeHook(project, *placeholder);
    }
}

// The placeholder's own run order and identifier are not carried over: one saved with run order 7
// gets 0 in an empty project. The new identifier keeps hooks made from the same default apart. The
// approval rule of syncHooks plays no part here.
LPHook* HookSync::makeHook(LPProject& project, const LPDefaultHookPlaceholder& placeholder) {
    ObjectContext* context = project.context();
    if (!context) return nullptr;
    // Must be read before the insert and setParentProject, so that it is the zero-based place
    // after the existing hooks.
    const std::int64_t count = static_cast<std::int64_t>(project.hooks().size());
    LPHook* hook = context->insert<LPHook>();
    if (!hook) return nullptr;
    hook->setRunOrder(count);
    hook->setEnabled(placeholder.enabled);
    hook->setName(placeholder.name);
    hook->setScriptSourceString(placeholder.scriptSourceString);
    hook->setScriptType(placeholder.scriptType);
    // Empty bytes stand for "no condition" in a placeholder; a hook expresses that by an unset
    // value.
    if (placeholder.predicate.empty()) {
        hook->setPredicate(std::nullopt);
    } else {
        hook->setPredicate(placeholder.predicate);
    }
    hook->setUuidString(makeUuidString());
    hook->setParentProject(&project);
    return hook;
}

// The name counts from one and the run order from zero: with two hooks present the new one is
// "Hook #3" with run order 2.
LPHook* HookSync::makeHook(LPProject& project) {
    ObjectContext* context = project.context();
    if (!context) return nullptr;
    const std::size_t count = project.hooks().size();
    LPHook* hook = context->insert<LPHook>();
    if (!hook) return nullptr;
    hook->setRunOrder(static_cast<std::int64_t>(count));
    hook->setEnabled(true);
    hook->setExpanded(true);
    hook->setName("Hook #" + std::to_string(count + 1));
    hook->setScriptSourceString(std::string());
    hook->setScriptType(std::int64_t{1});
    hook->setUuidString(makeUuidString());
    hook->setParentProject(&project);
    hook->setPredicate(archiveOf(pathContains(lastPathComponent(rootPathOf(project)))));
    return hook;
}

// --- Default-hook archives ---------------------------------------------------------

std::optional<Bytes> LPDefaultHookPlaceholder::archive() const {
    // The flat form has no "$archiver" key, and that is how unarchive tells it from a keyed
    // archive.
    Value::Dictionary dictionary;
    dictionary["$class"] = className;
    dictionary["enabled"] = enabled;
    dictionary["expanded"] = expanded;
    dictionary["scriptType"] = scriptType;
    dictionary["name"] = name;
    dictionary["runOrder"] = runOrder;
    dictionary["scriptSourceString"] = scriptSourceString;
    dictionary["uuidString"] = uuidString;
    // An unset condition is left out, and unarchive fills in the default one. A placeholder
    // without a condition therefore comes back with one.
    if (!predicate.empty()) dictionary["predicate"] = predicate;
    std::optional<std::string> bytes = writePlist(Value(std::move(dictionary)), PlistFormat::Binary);
    if (!bytes) return std::nullopt;
    return Bytes(bytes->begin(), bytes->end());
}

namespace {

// Keyed archives (as the previous version stored default hooks): objects
// refer to each other by {"CF$UID": n} into "$objects".
std::optional<std::int64_t> uidOf(const Value& value) {
    // The size check keeps an ordinary dictionary that happens to hold this key among others from
    // being taken for a reference.
    const Value::Dictionary* d = value.dictionaryPtr();
    if (!d || d->size() != 1) return std::nullopt;
    auto it = d->find("CF$UID");
    return it == d->end() ? std::nullopt : it->second.toInteger();
}

// Follows one reference; inline values such as numbers pass through unchanged. An index outside
// the list, say 5 in a list of five objects, gives null and so reads as a missing member. The
// result points into the caller's data and lives no longer than that.
const Value* dereference(const Value::Array& objects, const Value* value) {
    if (!value) return nullptr;
    std::optional<std::int64_t> uid = uidOf(*value);
    if (!uid) return value;
    if (*uid < 0 || static_cast<std::size_t>(*uid) >= objects.size()) return nullptr;
    return &objects[static_cast<std::size_t>(*uid)];
}

// A string may be stored directly or as an object with "NS.string". The text "$null" is the keyed
// archive's mark for nil, so it counts as absent and not as a name or script.
std::optional<std::string> archivedString(const Value::Array& objects, const Value* value) {
    const Value* object = dereference(objects, value);
    if (!object) return std::nullopt;
    if (const std::string* text = object->stringPtr()) {
        if (*text == "$null") return std::nullopt;
        return *text;
    }
    if (const Value* inner = object->find("NS.string"); inner && inner->isString()) return *inner->stringPtr();
    return std::nullopt;
}

// Walks from "$top" to the root object and checks its class name before reading members. Missing
// members take defaults, but a wrong class or an unreadable condition refuses the whole archive.
std::optional<LPDefaultHookPlaceholder> fromKeyedArchive(const Value& archive) {
    const Value* objectsValue = archive.find("$objects");
    const Value* top = archive.find("$top");
    const Value::Array* objects = objectsValue ? objectsValue->arrayPtr() : nullptr;
    if (!objects || !top) return std::nullopt;
    const Value* root = dereference(*objects, top->find("root"));
    if (!root || !root->isDictionary()) return std::nullopt;
    const Value* cls = dereference(*objects, root->find("$class"));
    const Value* className = cls ? cls->find("$classname") : nullptr;
    if (!className || className->toString() != std::optional<std::string>(LPDefaultHookPlaceholder::className)) {
        return std::nullopt;
    }

    LPDefaultHookPlaceholder p;
    auto number = [&](const char* key) -> std::optional<std::int64_t> {
        const Value* v = dereference(*objects, root->find(key));
        if (!v) return std::nullopt;
        if (const bool* b = v->boolPtr()) return *b ? 1 : 0;
        return v->toInteger();
    };
    p.enabled = number("enabled").value_or(0) != 0;
    p.expanded = number("expanded").value_or(0) != 0;
    // A stored 0 is a value and not a gap, so hookType 0 alone gives 0. The 1 applies only if
    // neither key yields a number.
    p.scriptType = number(H::scriptType).value_or(number(kOlderScriptTypeKey).value_or(1));
    p.runOrder = number("runOrder").value_or(0);
    p.name = archivedString(*objects, root->find("name")).value_or("Untitled Hook");
    p.scriptSourceString = archivedString(*objects, root->find("scriptSourceString")).value_or("");
    p.uuidString = archivedString(*objects, root->find("uuidString")).value_or(makeUuidString());

    const Value* predicateRef = root->find("predicate");
    // The reference itself is needed as well as the object, because the archive rebuilt below has
    // to point at it. A condition that is not stored as a reference gets the default.
    std::optional<std::int64_t> predicateUid = predicateRef ? uidOf(*predicateRef) : std::nullopt;
    const Value* predicateObject = dereference(*objects, predicateRef);
    if (predicateUid && predicateObject && !(predicateObject->isString() && *predicateObject->stringPtr() == "$null")) {
        // The same archive with the condition as its root is an archive of
        // the condition alone.
        Value conditionArchive = archive;
        (*conditionArchive.dictionaryPtr())["$top"] =
            Value(Value::Dictionary{{"root", Value(Value::Dictionary{{"CF$UID", Value(*predicateUid)}})}});
        std::optional<std::string> xml = writePlist(conditionArchive, PlistFormat::Xml);
        std::optional<Predicate> condition = xml ? unarchivePredicate(*xml) : std::nullopt;
        // Archived again from the predicate that was read, because the rebuilt archive still
        // carries the hook's own objects, such as its name and script.
        std::optional<Bytes> bytes = condition ? archivePredicate(*condition) : std::nullopt;
        if (!bytes) return std::nullopt;
        p.predicate = *bytes;
    } else if (std::optional<Bytes> fallback = archiveOf(pathContains(""))) {
        p.predicate = *fallback;
    }
    return p;
}

}  // namespace

// Accepts both forms. In the flat one a scalar member of the wrong kind falls back to a default,
// while a wrong class or a bad condition gives nothing.
std::optional<LPDefaultHookPlaceholder> LPDefaultHookPlaceholder::unarchive(const Bytes& bytes) {
    if (bytes.empty()) return std::nullopt;
    std::optional<Value> parsed =
        parsePlist(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const Value::Dictionary* dictionary = parsed ? parsed->dictionaryPtr() : nullptr;
    if (!dictionary) return std::nullopt;
    if (dictionary->count("$archiver")) return fromKeyedArchive(*parsed);
    const Value* cls = member(*dictionary, "$class");
    if (!cls || cls->toString() != std::optional<std::string>(className)) return std::nullopt;

    LPDefaultHookPlaceholder p;
    if (const Value* v = member(*dictionary, "enabled")) p.enabled = v->toBool().value_or(false);
    if (const Value* v = member(*dictionary, "expanded")) p.expanded = v->toBool().value_or(false);
    const Value* scriptType = member(*dictionary, H::scriptType);
    if (!scriptType) scriptType = member(*dictionary, kOlderScriptTypeKey);
    if (scriptType && scriptType->isNumber()) p.scriptType = *scriptType->toInteger();
    if (const Value* v = member(*dictionary, "runOrder"); v && v->isNumber()) p.runOrder = *v->toInteger();
    if (const Value* v = member(*dictionary, "name"); v && v->isString()) p.name = *v->stringPtr();
    if (const Value* v = member(*dictionary, "scriptSourceString"); v && v->isString()) {
        p.scriptSourceString = *v->stringPtr();
    }
    const Value* uuid = member(*dictionary, "uuidString");
    p.uuidString = uuid && uuid->isString() ? *uuid->stringPtr() : makeUuidString();
    if (const Value* v = member(*dictionary, "predicate")) {
        const Bytes* data = v->dataPtr();
        // Stricter than syncHooks, which keeps the hook and drops the condition: here a condition
        // that is present but unreadable refuses the placeholder.
        if (!data || !holdsPredicate(*data)) return std::nullopt;
        p.predicate = *data;
    } else if (std::optional<Bytes> fallback = archiveOf(pathContains(""))) {
        p.predicate = *fallback;
    }
    return p;
}

}  // namespace pelorin
