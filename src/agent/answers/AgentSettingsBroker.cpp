/*
 * Reads a project's settings into a snapshot and applies patches to the project itself, to one
 * language's defaults or to one settings group. A patch passes through literal conversion and
 * validation first, then waits for the model to become quiet, and is written only after the
 * project and target have been looked up again. Model pointers taken before a wait are not used
 * after it; the path is kept as a string and resolved anew. Once the values are stored, dependent
 * state follows: the build environment, output folders and copies in existing files. Both changing
 * commands end in writeProjectFile(), so their reply comes after the configuration file has been
 * dealt with.
 */
#include "agent/answers/AgentSettingsBroker.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentSettingsSchema.h"
#include "agent/wire/AgentPath.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "model/BuildEnvironment.h"
#include "model/BuildFolderName.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/LanguageSettingsCopy.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/AsciiCase.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// Tab and the Unicode space separators, but no line breaks: "5\n" keeps its newline and is then
// refused as an integer.
bool isSpaceSeparatorOrTab(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 code point at `i`; returns its length (1 for bad bytes).
std::size_t decodeAt(const std::string& s, std::size_t i, char32_t& out) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and its remaining low bits start the value. For the bytes C2
    // A0 the length is 2, C2 & 1F gives 2, and (2 << 6) | 20 gives A0, the no-break space.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string is read as a single byte, so nothing past the
    // end is touched.
    if (i + len > s.size()) len = 1;
    out = len == 1 ? c : c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) out = (out << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return len;
}

std::string trimmedSpaces(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        char32_t c;
        std::size_t n = decodeAt(s, begin, c);
        if (!isSpaceSeparatorOrTab(c)) break;
        begin += n;
    }
    while (end > begin) {
        // Walks back over continuation bytes (10xxxxxx) to the lead byte, since a code point can
        // only be decoded from its start. It stops at `begin`, so a string of nothing but spaces
        // ends up empty.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        char32_t c;
        decodeAt(s, start, c);
        if (!isSpaceSeparatorOrTab(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}


std::vector<std::string> valueNames(const AgentSettingValueMap& values) {
    std::vector<std::string> names;
    for (const auto& [name, value] : values) names.push_back(name);
    return names;
}

}  // namespace

AgentSettingsBroker::AgentSettingsBroker(ModelController& modelController, AgentActivityMonitor& monitor,
                                         Logger logger)
    : model_(modelController), monitor_(monitor), logger_(std::move(logger)) {}

// Turns the text of a literal into a value of the setting's type, or returns nothing when the text
// does not read as that type; resolvedValues() then reports it as mistyped. Surrounding spaces are
// ignored except for text settings, which keep the literal exactly as given.
std::optional<AgentSettingValue> AgentSettingsBroker::coerce(const std::string& literal, AgentSettingValueType type) {
    const std::string t = trimmedSpaces(literal);
    switch (type) {
        case AgentSettingValueType::boolean: {
            const std::string l = asciiLowercased(t);
            if (l == "true" || l == "yes" || l == "on" || l == "1") return AgentSettingValue::boolean(true);
            if (l == "false" || l == "no" || l == "off" || l == "0") return AgentSettingValue::boolean(false);
            return std::nullopt;
        }
        case AgentSettingValueType::integer: {
            std::string digits = t;
            // std::from_chars does not accept a leading plus sign, so "+5" is reduced to "5"
            // first.
            if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
            std::size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
            // Refuses an empty literal and a lone "-".
            if (digits.size() <= start) return std::nullopt;
            for (std::size_t i = start; i < digits.size(); ++i)
                if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return std::nullopt;
            std::int64_t v = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            // Digits alone are not enough: 9223372036854775808 is one more than an int64 holds and
            // is refused here rather than wrapped.
            if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
            return AgentSettingValue::integer(v);
        }
        case AgentSettingValueType::decimal: {
            if (t.empty()) return std::nullopt;
            char* end = nullptr;
            double v = std::strtod(t.c_str(), &end);
            // strtod converts the longest leading part it can, so "1.5px" would pass as 1.5
            // without the check that it reached the end.
            if (end != t.c_str() + t.size()) return std::nullopt;
            // "nan" and "inf" convert, but no setting can hold them.
            if (!std::isfinite(v)) return std::nullopt;
            return AgentSettingValue::decimal(v);
        }
        case AgentSettingValueType::text: return AgentSettingValue::text(literal);
        // Types without a literal form, string lists among them, have to come as typed values in
        // the patch.
        default: return std::nullopt;
    }
}

// Returns the first entry that contains ",,," anywhere or ":::" more than once. One ":::" is
// allowed: "a:::b" passes while "a:::b:::c" is returned. The second search starts three characters
// on, so the two occurrences may not overlap.
std::optional<std::string> AgentSettingsBroker::entryWithReservedDelimiter(const std::vector<std::string>& entries) {
    for (const std::string& e : entries) {
        if (e.find(",,,") != std::string::npos) return e;
        std::size_t first = e.find(":::");
        if (first != std::string::npos && e.find(":::", first + 3) != std::string::npos) return e;
    }
    return std::nullopt;
}

// Gives an empty string when there is no project, no root folder or no path for it.
std::string AgentSettingsBroker::projectPath(const LPProject* project) {
    const LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    return root ? root->inputFullPath().value_or("") : std::string();
}

LPProject* AgentSettingsBroker::project(const std::string& path) {
    return projectAtNormalizedPath(AgentPath::normalized(path));
}

// Throws when no project is found, so callers may use the result without testing it. The path must
// already be normalized; project() does that for raw ones.
LPProject* AgentSettingsBroker::projectAtNormalizedPath(const std::string& normalized) {
    ModelLookups::Containing c =
        ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext());
    if (!c.project) throw AgentSettingsError::noProjectAtPath(normalized);
    return c.project;
}

// Finds the object holding a language's defaults, or null when the language, its relationship or
// the wanted extension is not found. A to-one relationship ignores `extension`. Among several
// user-defined languages the extension decides, compared without regard to ASCII case, so "TPL"
// finds "tpl"; without an extension the first in sorted order is taken. Callers have to handle
// null.
ManagedObject* AgentSettingsBroker::languageDefaults(const std::string& code,
                                                     const std::optional<std::string>& extension,
                                                     ManagedObject& settings) {
    const AgentLanguageEntry* entry = AgentSettingsSchema::language(code);
    if (!entry) return nullptr;
    const RelationshipDescription* r = settings.entity().relationship(entry->relationship);
    if (!r) return nullptr;
    if (!r->toMany) return settings.objectForKey(entry->relationship);
    std::vector<ManagedObject*> members = settings.objectsForKey(entry->relationship);
    // A stable choice among several user-defined languages: the one whose
    // extension sorts first.
    std::stable_sort(members.begin(), members.end(), [](ManagedObject* a, ManagedObject* b) {
        return a->valueForKey("fileExtension").toString().value_or("") <
               b->valueForKey("fileExtension").toString().value_or("");
    });
    if (!extension) return members.empty() ? nullptr : members.front();
    for (ManagedObject* m : members) {
        if (!m->isKindOf(LPLanguageDefaultsUSER::entityName())) continue;
        std::optional<std::string> ext = m->valueForKey("fileExtension").toString();
        if (ext && equalsIgnoringASCIICase(*ext, *extension)) return m;
    }
    return nullptr;
}

AgentSettingsSnapshot AgentSettingsBroker::snapshot(const std::string& path) {
    LPProject* p = project(path);
    LPProjectSettings* settings = p->settings();
    if (!settings) throw AgentSettingsError::settingsUnavailable();
    AgentSettingsSnapshot out;
    out.projectPath = projectPath(p);
    for (const auto& d : AgentSettingsSchema::projectDescriptors(settings->entity()))
        out.project[d.name] = AgentSettingsSchema::value(d, *settings);
    for (const auto& entry : AgentSettingsSchema::languages()) {
        // No extension is passed, so of several user-defined languages just the one sorting first
        // appears in the snapshot. Languages without a defaults object are left out.
        ManagedObject* defaults = languageDefaults(entry.code, std::nullopt, *settings);
        if (!defaults) continue;
        AgentSettingValueMap values;
        for (const auto& d : AgentSettingsSchema::languageDescriptors(entry.code, settings->entity()))
            values[d.name] = AgentSettingsSchema::value(d, *defaults);
        out.languages[entry.code] = std::move(values);
    }
    return out;
}

// Merges the patch's literals, converted to their settings' types, into its typed values. Unknown
// names and unreadable literals are gathered over the whole patch and refused together, so the
// client sees all of them in one reply.
AgentSettingValueMap AgentSettingsBroker::resolvedValues(const AgentSettingsPatch& patch, LPProject* p) {
    if (patch.literals.empty()) return patch.values;
    AgentSettingValueMap values = patch.values;
    std::vector<std::string> unknown, mistyped;
    for (const auto& [name, text] : patch.literals) {
        std::optional<AgentSettingDescriptor> d = AgentSettingsSchema::descriptor(name, patch.language, patch.group, p);
        if (!d) {
            unknown.push_back(name);
            continue;
        }
        std::optional<AgentSettingValue> v = coerce(text, d->valueType);
        if (!v) {
            mistyped.push_back(std::string(name)
                                   .append("=")
                                   .append(text)
                                   .append(" (expected ")
                                   .append(AgentSettingsSchema::typeName(d->valueType))
                                   .append(")"));
            continue;
        }
        // A literal replaces a typed value given under the same name.
        values[name] = *v;
    }
    if (!unknown.empty() || !mistyped.empty()) throw AgentSettingsError::patchRefused(unknown, mistyped, {});
    return values;
}

// Checks the values against the schema without changing anything and returns the descriptors by
// name, which apply() later uses for copying and for its reply. Errors in the language part are
// thrown at once; errors in single settings are collected in three lists and thrown together.
std::map<std::string, AgentSettingDescriptor> AgentSettingsBroker::validate(const AgentSettingValueMap& values,
                                                                            const AgentSettingsPatch& patch,
                                                                            LPProject* p) {
    if (patch.language) {
        if (!AgentSettingsSchema::language(*patch.language)) throw AgentSettingsError::unknownLanguage(*patch.language);
        if (*patch.language == AgentSettingsSchema::userDefinedLanguage && !patch.fileExtension)
            throw AgentSettingsError::fileExtensionRequired();
    }
    std::vector<std::string> unknown, mistyped, uncarriable;
    std::map<std::string, AgentSettingDescriptor> out;
    // The object the values go to, whose enumerated and numeric settings
    // take only some numbers (a group's rows take theirs unchecked).
    const LPProjectSettings* settings = p ? p->settings() : nullptr;
    // A group outranks a language here, as it does when apply() picks its target.
    const EntityDescription* entity =
        !settings || patch.group ? nullptr
        : patch.language         ? AgentSettingsSchema::languageEntity(*patch.language, settings->entity())
                                 : &settings->entity();
    for (const auto& [name, value] : values) {
        std::optional<AgentSettingDescriptor> d = AgentSettingsSchema::descriptor(name, patch.language, patch.group, p);
        if (!d) {
            unknown.push_back(name);
            continue;
        }
        if (d->valueType == AgentSettingValueType::unsupported) {
            uncarriable.push_back(name);
            continue;
        }
        // Lists are searched for the delimiters first, and the message names the offending entry
        // instead of just the expected type.
        if (value.kind() == AgentSettingValue::Case::list && d->valueType == AgentSettingValueType::stringList) {
            if (auto bad = entryWithReservedDelimiter(std::get<std::vector<std::string>>(value.storage()))) {
                mistyped.push_back(name + " (the entry \"" + *bad + "\" contains a reserved delimiter)");
                continue;
            }
        } else if (!AgentSettingsSchema::accepts(value, d->valueType) || (value.isAbsent() && !d->isOptional)) {
            // An absent value, which would clear the setting, ends up here too unless the setting
            // is optional.
            mistyped.push_back(name + " (expected " + AgentSettingsSchema::typeName(d->valueType) + ")");
            continue;
        }
        if (std::optional<std::string> refusal = AgentSettingsSchema::limitRefusal(name, value, entity)) {
            mistyped.push_back(*refusal);
            continue;
        }
        out[name] = *d;
    }
    if (!unknown.empty() || !mistyped.empty() || !uncarriable.empty())
        throw AgentSettingsError::patchRefused(unknown, mistyped, uncarriable);
    // These folder rules concern the project's own settings, so patches to a language or group
    // skip them. The current names go along because a patch may change one folder and keep the
    // other.
    if (!patch.language && !patch.group) {
        refuseFoldersLeadingOutside(values, settings ? settings->buildFolderName() : std::nullopt,
                                    settings ? settings->sourceFolderName() : std::nullopt);
    }
    return out;
}

// Throws if a folder name in the patch is refused. Each name is checked alone first, then the
// build folder against the source folder, using the names that will be in force after the patch.
void AgentSettingsBroker::refuseFoldersLeadingOutside(const AgentSettingValueMap& values,
                                                      const std::optional<std::string>& currentBuildFolder,
                                                      const std::optional<std::string>& currentSourceFolder) {
    // The project's folder settings stay inside the project, as the settings
    // window and the configuration file's reader keep them.
    static constexpr std::pair<const char*, const char*> folders[] = {
        {"buildFolderName", "build folder"},
        {"sourceFolderName", "source folder"},
        {"websiteRelativeRoot", "web root"},
        {"npmAbbreviatedPath", "npm folder"},
    };
    for (const auto& [key, what] : folders) {
        auto it = values.find(key);
        if (it == values.end()) continue;
        const std::string* name = std::get_if<std::string>(&it->second.storage());
        // A value that is not a string, such as an absent one clearing the setting, has no name to
        // check.
        if (!name) continue;
        if (std::optional<std::string> reason = ProjectPaths::folderNameRefusal(*name, what))
            throw AgentSettingsError::folderOutsideProject(*reason);
    }
    const auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        const std::string* name = std::get_if<std::string>(&it->second.storage());
        return name ? std::optional<std::string>(*name) : std::nullopt;
    };
    const std::optional<std::string> build = text("buildFolderName");
    const std::optional<std::string> source = text("sourceFolderName");
    // A source folder set by the same patch outranks the stored one, so a patch changing both
    // folders is judged by the new pair.
    const std::optional<std::string> sourceName = source ? source : currentSourceFolder;
    // The view points into the string passed in, so the argument must be a variable that outlives
    // the check, not a temporary.
    const auto sourceView = [](const std::optional<std::string>& name) {
        return name ? std::optional<std::string_view>(*name) : std::nullopt;
    };
    if (build) {
        if (std::optional<std::string> reason = BuildFolderName::refusal(*build, sourceView(sourceName)))
            throw AgentSettingsError::folderOutsideProject(*reason);
    } else if (source && currentBuildFolder && !BuildFolderName::refusal(*currentBuildFolder) &&
               BuildFolderName::refusal(*currentBuildFolder, sourceView(source))) {
        // Reached when the patch changes the source folder but gives no build folder name. The
        // stored build folder counts only if it is acceptable by itself; one that is refused
        // anyway does not block a change of the source folder.
        throw AgentSettingsError::folderOutsideProject(
            "The source folder \"" + *source + "\" would hold the build folder \"" + *currentBuildFolder +
            "\" or lie inside it, so it was not changed. Choose a source folder apart from the build "
            "folder.");
    }
}

// Finds the object a group's values are written to: the single related object, or for a group with
// rows the row whose identity equals `row` exactly, case included. Each miss throws its own error,
// so the result is not null, unlike that of languageDefaults().
ManagedObject* AgentSettingsBroker::resolveGroupTarget(const std::string& groupName,
                                                       const std::optional<std::string>& row,
                                                       ManagedObject& settings) {
    std::optional<AgentSettingsGroupDescriptor> g = AgentSettingsSchema::group(groupName);
    if (!g) throw AgentSettingsError::unknownGroup(groupName);
    const RelationshipDescription* r = settings.entity().relationship(g->relationship);
    if (!g->hasRows()) {
        ManagedObject* target = r && !r->toMany ? settings.objectForKey(g->relationship) : nullptr;
        if (!target) throw AgentSettingsError::groupUnavailable(g->name);
        return target;
    }
    if (!row) throw AgentSettingsError::rowRequired(g->name, *g->rowIdentityName);
    if (!r || !r->toMany) throw AgentSettingsError::groupUnavailable(g->name);
    for (ManagedObject* m : settings.objectsForKey(g->relationship)) {
        std::optional<std::string> id = m->valueForKey(*g->rowIdentityName).toString();
        if (id && *id == *row) return m;
    }
    throw AgentSettingsError::unknownRow(g->name, *row);
}

// Takes the patch by value because the coroutine still reads it after being suspended. Settings
// already changed are not rolled back when writing the configuration file fails at the end; the
// caller then gets an error although the new values are in the model.
Task<AgentSettingsOutcome> AgentSettingsBroker::apply(AgentSettingsPatch patch, double timeoutSeconds) {
    // Normalised once: it resolves links, which takes a system call per
    // folder of the path.
    const std::string normalized = AgentPath::normalized(patch.path);
    LPProject* p = projectAtNormalizedPath(normalized);
    if (!p->settings()) throw AgentSettingsError::settingsUnavailable();
    if (patch.values.empty() && patch.literals.empty()) throw AgentSettingsError::nothingToChange();
    // Conversion and validation come before the wait, so a faulty patch is refused without waiting
    // for the model.
    AgentSettingValueMap values = resolvedValues(patch, p);
    std::map<std::string, AgentSettingDescriptor> descriptors = validate(values, patch, p);

    {
        Task<bool> quiet = monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);
        // The result of the wait is not looked at; the queue's state below decides whether the
        // change may go ahead.
        co_await quiet;
    }

    // The project may have gone while we waited: look it up again.
    p = ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext()).project;
    if (!p) throw AgentSettingsError::noProjectAtPath(normalized);
    LPProjectSettings* settings = p->settings();
    if (!settings) throw AgentSettingsError::settingsUnavailable();
    // From this check to the wait for the configuration file the coroutine does not suspend, so
    // the values and what follows from them are set in one go.
    if (model_.queue().isBusy()) throw AgentSettingsError::modelIsIndexing();

    ManagedObject* target = settings;
    if (patch.group) {
        target = resolveGroupTarget(*patch.group, patch.row, *settings);
    } else if (patch.language) {
        target = languageDefaults(*patch.language, patch.fileExtension, *settings);
        if (!target) throw AgentSettingsError::languageDefaultsUnavailable(*patch.language, patch.fileExtension);
    }

    // Must be taken before the values are stored, since the old switch and folder names cannot be
    // read from the settings afterwards.
    const std::optional<OutputRules::BuildFolderChoice> buildFolderBefore =
        target == settings ? OutputRules::BuildFolderChoice::touchedBy(valueNames(values), *settings) : std::nullopt;
    // The refusals above all come before this first write, so a patch refused by them leaves the
    // settings as they were.
    for (const auto& [name, value] : values) target->setValueForKey(name, AgentSettingsSchema::storedValue(value));
    // NODE_ENV follows the build environment set here, and the build
    // environment a NODE_ENV set here, as they do in the window.
    if (target == settings) {
        // When a patch sets both, the build environment wins and NODE_ENV is brought into line
        // with it.
        if (values.count("buildEnvironment"))
            BuildEnvironment::syncBuildEnvironmentWithNodeEnv(
                *settings, ProjectSettingsEnvironmentSyncPriority::buildEnvironmentValue);
        else if (values.count("environmentVariableEntries"))
            BuildEnvironment::syncBuildEnvironmentWithNodeEnv(
                *settings, ProjectSettingsEnvironmentSyncPriority::nodeEnvValue);
    }
    // Environment variables set here are the user's own: they reach the
    // project's tools at once (also when set to what a configuration file
    // brought, which is how those are approved through the client).
    if (target == settings && values.count("environmentVariableEntries"))
        model_.approvals().recordEnvironmentVariablesApproval(p);
    if (buildFolderBefore) {
        // The outputs follow the switch and the folder names at once, as
        // they do when the switch is turned in the window.
        const OutputRules::BuildFolderChoice after = OutputRules::BuildFolderChoice::of(*settings);
        if (after.movesOutputsFrom(*buildFolderBefore)) {
            // Passes the new and the previous state of the switch, and whether the patch itself
            // set the web root.
            model_.edits().switchBuildFolder(p, after.active, buildFolderBefore->active,
                                             values.count("websiteRelativeRoot") != 0);
            // Cleared rather than switched off, when asked so.
            if (auto it = values.find("buildFolderActive"); it != values.end())
                settings->setValueForKey(it->first, AgentSettingsSchema::storedValue(it->second));
        }
    }
    AgentSettingsOutcome outcome;
    // Copying to files applies when the values went to a language's defaults; with a group in the
    // patch they went to the group's object instead.
    if (patch.language && !patch.group) {
        const AgentLanguageEntry* entry = AgentSettingsSchema::language(*patch.language);
        ManagedObject* defaults = languageDefaults(*patch.language, patch.fileExtension, *settings);
        // The static_cast relies on the kind check before it; with any other object nothing is
        // copied to the files.
        auto* languageObject = defaults && defaults->isKindOf(LPLanguageDefaults::entityName())
                                   ? static_cast<LPLanguageDefaults*>(defaults)
                                   : nullptr;
        if (entry && languageObject) {
            for (const auto& [name, d] : descriptors) {
                if (d.propagation != AgentSettingPropagation::copiedToExistingFiles) continue;
                // A setting is reported as propagated only when the edit says it was applied.
                if (model_.edits().applyDefaultLanguageSetting(name, languageObject, entry->fileTypeMask, p,
                                                               patch.fileExtension)) {
                    outcome.propagatedSettings.push_back(name);
                    // The files' outputs are named after their new format.
                    if (name == "outputFormat")
                        for (LPFile* file :
                             LanguageSettingsCopy::files(entry->fileTypeMask, *p, patch.fileExtension))
                            OutputRules::followOutputFormat(file);
                }
            }
        }
        // One such setting is enough to mark the language, hence the break. Existing files keep
        // their output paths for now; applyOutputPaths() is the command that brings them up to
        // date.
        for (const auto& [name, d] : descriptors) {
            if (d.propagation == AgentSettingPropagation::newFilesOnly) {
                outcome.outputPathsStale = {*patch.language};
                break;
            }
        }
    }
    // Read back from the target instead of echoed from the patch, so the reply shows what is
    // stored after the synchronisation above.
    for (const auto& [name, d] : descriptors) outcome.applied[name] = AgentSettingsSchema::value(d, *target);
    outcome.projectPath = projectPath(p);
    // Written once everything is changed, the settings copied to the
    // language's files too; the reply waits for it.
    Task<LPProject*> writing = writeProjectFile(model_, p, logger_,
                                                "The settings were changed, but the configuration file in \"" +
                                                    outcome.projectPath +
                                                    "\" could not be written. Pelorin tries again until it is written.");
    co_await writing;
    co_return outcome;
}

// Writes the project's configuration file and returns the project as found afterwards, or null if
// it is gone. Logger and message are taken by value because they are needed after the suspension,
// while `model` is a reference and must outlive the coroutine.
Task<LPProject*> AgentSettingsBroker::writeProjectFile(ModelController& model, LPProject* project,
                                                       Logger logger, std::string failure) {
    if (ObjectContext* context = model.contexts().mainContext()) context->processPendingChanges();
    // Path and name are copied now because `project` may no longer exist when the write ends; the
    // path serves to find it again.
    const std::string root = projectPath(project);
    const std::string projectName = project->displayValue().value_or("");
    // Written on the configuration-file writer's thread.
    std::shared_ptr<ConfigFileWriteCompletion> written =
        model.configFiles().exportNewConfigFileInBackground(project);
    // `written` stays in the coroutine's frame and so keeps the completion alive while it is
    // awaited.
    ConfigFileWriteCompletion::Awaiter writing = written->written();
    const bool ok = co_await writing;
    LPProject* now = ModelLookups::projectOrFramework(root, model.contexts().mainContext());
    if (ok) co_return now;
    // Any unsuccessful write is logged if there is a logger, even when no error is thrown below.
    if (logger) logger("Unable to Write Project Settings", failure, projectName);
    // A write that failed, not a file left as it is on purpose (the user's
    // own that does not read as a configuration file, or one leading
    // outside the project, which the log tells of).
    if (now && model.configFiles().hasUnwrittenSettingsFile(now))
        throw AgentSettingsError::configFileNotWritten(root);
    co_return now;
}

// Applies the default output paths to a language's existing files. Returns false both when the
// model is still indexing and when the edit reports that it was not applied; the configuration
// file is not written in either case. An unknown path or language, or a missing extension for
// user-defined languages, throws before the wait.
Task<bool> AgentSettingsBroker::applyOutputPaths(std::string path, std::string language,
                                                 std::optional<std::string> fileExtension, double timeoutSeconds) {
    LPProject* p = project(path);
    const AgentLanguageEntry* entry = AgentSettingsSchema::language(language);
    if (!entry) throw AgentSettingsError::unknownLanguage(language);
    if (language == AgentSettingsSchema::userDefinedLanguage && !fileExtension)
        throw AgentSettingsError::fileExtensionRequired();
    // The project's own root is kept for the lookup after the wait, as the requested path need not
    // be the root.
    const std::string root = projectPath(p);
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);
    // A busy model gives a plain false here, where apply() throws.
    if (model_.queue().isBusy()) co_return false;
    // The project may have gone while we waited.
    p = ModelLookups::projectOrFramework(root, model_.contexts().mainContext());
    if (!p) throw AgentSettingsError::noProjectAtPath(root);
    if (!model_.edits().applyDefaultPSOutputPaths(entry->fileTypeMask, p, fileExtension)) co_return false;
    // The files' new output paths are in the configuration file before the
    // reply.
    Task<LPProject*> writing = writeProjectFile(
        model_, p, logger_, "The files' output paths were changed, but the project's configuration file could not be written.");
    // If the write fails, the error leaves from here with the new output paths already in the
    // model.
    co_await writing;
    co_return true;
}

}  // namespace pelorin
