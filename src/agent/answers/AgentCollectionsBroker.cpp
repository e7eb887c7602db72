/*
 * Serves an agent's requests to read and change four kinds of rows that a project holds: hooks,
 * build steps, WebP presets and user-defined languages. Reading turns model objects into rows by
 * way of attribute descriptors, and the same descriptors decide which names and types a change may
 * carry. Changes run in a fixed order: find the project, check the request, edit the model, write
 * the configuration file, and carry on with the project that the write hands back. Adding,
 * removing and reordering first wait for the monitor to report quiet, then look the project up
 * again by path. Refusals are thrown as AgentSettingsError.
 */
#include "agent/answers/AgentCollectionsBroker.h"

#include <algorithm>
#include <set>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentDefaultsBroker.h"
#include "agent/answers/AgentGroupsBroker.h"
#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentSettingsSchema.h"
#include "agent/wire/AgentPath.h"
#include "model/ConfigFileWriteQueue.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "model/UserLanguages.h"
#include "platform/KeyedArchive.h"
#include "platform/PredicateFormat.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"

namespace pelorin {

namespace {

// Attributes named here get no descriptor, so they appear neither in the schema nor in a row's
// values, and a patch cannot set them by name. Several still reach the caller in another form:
// uuidString as the row's id, predicate as its matches text, stepType as buildStepType.
const std::set<std::string> kWithheldRowNames = {"uuidString", "expanded", "canDelete",
                                                 "runOrder",   "predicate", "stepType"};
// Sets the order in which schema lists its descriptors. A new kind has to be added here as well,
// or list without a kind and schema will both pass it over.
constexpr AgentCollectionKind kAllKinds[] = {AgentCollectionKind::hooks, AgentCollectionKind::buildSteps,
                                             AgentCollectionKind::webpPresets, AgentCollectionKind::userLanguages};
// Starts with a full stop because it is appended to a parse or evaluation problem that ends
// without one.
const char* const kKeysNote = ". The keys files carry are inputFilename, inputFullPath and inputAbbreviatedPath";

// Being noreturn, this may end a switch case or a branch with no return after it. The sentence
// travels in the same list that carries type problems, so callers receive one shape of refusal.
[[noreturn]] void refuse(std::string sentence) { throw AgentSettingsError::patchRefused({}, {std::move(sentence)}, {}); }

std::string group(AgentCollectionKind kind) { return std::string(rawValue(kind)); }

const char* entityName(AgentCollectionKind kind) {
    switch (kind) {
        case AgentCollectionKind::hooks: return LPHook::entityName();
        case AgentCollectionKind::buildSteps: return LPBuildStep::entityName();
        case AgentCollectionKind::webpPresets: return LPWebpPreset::entityName();
        case AgentCollectionKind::userLanguages: return LPLanguageDefaultsUSER::entityName();
    }
    return "";
}

// Strips spaces and tabs only; a line break stays. " png\t" gives "png", and a string of blanks
// gives an empty one, which takeList then drops.
std::string trimmedHorizontal(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A step with no stored type counts as 0 and so as processItems. A number outside 0 to 2 yields no
// type, which lets the row still be listed.
std::optional<AgentBuildStepType> stepType(const LPBuildStep* step) {
    std::int64_t n = step->stepType().value_or(0);
    if (n == 0) return AgentBuildStepType::processItems;
    if (n == 1) return AgentBuildStepType::processRemainingItems;
    if (n == 2) return AgentBuildStepType::runScript;
    return std::nullopt;
}

AgentSettingValueMap valuesOf(const ManagedObject& object, const std::string& groupName) {
    AgentSettingValueMap out;
    for (const auto& d : AgentCollectionsBroker::descriptors(object.entity(), groupName))
        out[d.name] = AgentSettingsSchema::value(d, object);
    return out;
}

// A missing, empty or unreadable predicate gives no text instead of an error, so one such hook
// does not stop the whole list. The string_view points into the local bytes, which must therefore
// outlive the unarchiving.
std::optional<std::string> matchesText(const LPHook* hook) {
    std::optional<Bytes> bytes = hook->predicate();
    if (!bytes || bytes->empty()) return std::nullopt;
    std::optional<Predicate> p =
        unarchivePredicate(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!p) return std::nullopt;
    return predicateFormat(*p);
}

}  // namespace

AgentCollectionsBroker::AgentCollectionsBroker(ModelController& modelController,
                                               AgentActivityMonitor& monitor, Logger logger)
    : model_(modelController), monitor_(monitor), logger_(std::move(logger)) {}

// Builds one descriptor for each attribute that is not withheld. Sorting by name keeps the result
// independent of the order in which the entity happens to give its attributes.
std::vector<AgentSettingDescriptor> AgentCollectionsBroker::descriptors(const EntityDescription& entity,
                                                                        const std::string& groupName) {
    std::vector<const AttributeDescription*> attributes;
    for (const AttributeDescription* a : entity.attributes())
        if (!kWithheldRowNames.count(a->name)) attributes.push_back(a);
    std::sort(attributes.begin(), attributes.end(), [](auto* a, auto* b) { return a->name < b->name; });
    std::vector<AgentSettingDescriptor> out;
    for (const AttributeDescription* a : attributes) {
        AgentSettingDescriptor d;
        d.name = a->name;
        d.scope = AgentSettingScope::namedRow;
        d.group = groupName;
        d.rowIdentityName = "id";
        d.valueType = AgentSettingsSchema::valueType(*a);
        d.propagation = AgentSettingPropagation::projectOnly;
        // Decides later whether prepare lets a caller clear the attribute by sending an absent
        // value.
        d.isOptional = a->optional;
        out.push_back(std::move(d));
    }
    return out;
}

// Describes inputs rather than stored values: applyHookMatchingFields takes these names out of a
// patch and turns them into the hook's predicate. They are added to the schema only, and a listed
// hook shows the outcome as its matches text.
std::vector<AgentSettingDescriptor> AgentCollectionsBroker::hookMatchingDescriptors() {
    std::vector<AgentSettingDescriptor> out;
    for (auto [name, type] : {std::pair{"matchExtensions", AgentSettingValueType::stringList},
                              std::pair{"pathContains", AgentSettingValueType::stringList},
                              std::pair{"pathDoesNotContain", AgentSettingValueType::stringList},
                              std::pair{"matchesFormat", AgentSettingValueType::text}}) {
        AgentSettingDescriptor d;
        d.name = name;
        d.scope = AgentSettingScope::namedRow;
        d.group = "hooks";
        d.rowIdentityName = "id";
        d.valueType = type;
        d.propagation = AgentSettingPropagation::projectOnly;
        d.isOptional = true;
        out.push_back(std::move(d));
    }
    return out;
}

// ---------------------------------------------------------------- matching fields

Predicate AgentCollectionsBroker::hookPredicate(const std::vector<std::string>& extensions,
                                                const std::vector<std::string>& contains,
                                                const std::vector<std::string>& notContains) {
    // Each kind of field adds parts, and the parts are joined with AND. Extensions png and jpg,
    // contained /img/ and excluded /raw/ give: (ends with .png OR ends with .jpg) AND contains
    // /img/ AND NOT contains /raw/.
    std::vector<Predicate> parts;
    // All three fields test the full path and ignore case, so the extension png also matches
    // PHOTO.PNG, and a fragment may name a folder as well as a file.
    auto compare = [](PredicateOperator op, const std::string& text) {
        return Predicate::comparison("inputFullPath", op, Value(text), PredicateCaseInsensitive);
    };
    if (!extensions.empty()) {
        std::vector<Predicate> any;
        for (std::string e : extensions) {
            // One leading dot is dropped and one is put back below, so "png" and ".png" both test
            // for ".png". The dot matters: without it "png" would also match a file called
            // "notpng".
            if (!e.empty() && e.front() == '.') e.erase(0, 1);
            any.push_back(compare(PredicateOperator::EndsWith, "." + e));
        }
        parts.push_back(Predicate::orPredicate(std::move(any)));
    }
    if (!contains.empty()) {
        std::vector<Predicate> any;
        any.reserve(contains.size());
        for (const std::string& c : contains) any.push_back(compare(PredicateOperator::Contains, c));
        parts.push_back(Predicate::orPredicate(std::move(any)));
    }
    // Each excluded fragment is a part of its own, so a path must avoid all of them. Joining the
    // negations with OR would let a path through as soon as it lacked just one.
    for (const std::string& c : notContains) parts.push_back(Predicate::notPredicate(compare(PredicateOperator::Contains, c)));
    // Reached when lists were sent but were empty or held only blanks, such as matchExtensions ["
    // "]. Empty lists therefore cannot be used to clear a predicate.
    if (parts.empty()) refuse("the matching fields were all empty; give at least one extension or path fragment");
    // A lone condition is returned as it is, without an AND around it.
    if (parts.size() == 1) return parts.front();
    return Predicate::andPredicate(std::move(parts));
}

// Parses the text and then tries it on the project's root folder, so that a predicate which parses
// but cannot be evaluated is refused before it is stored. With no root folder the trial is
// skipped.
Predicate AgentCollectionsBroker::hookPredicate(const std::string& format, const ManagedObject* projectRoot) {
    PredicateParseResult parsed = parsePredicateFormat(format);
    if (!parsed.ok())
        refuse("matchesFormat could not be read as a predicate: " +
               (parsed.error.empty() ? std::string("unknown parse problem") : parsed.error) + kKeysNote);
    if (projectRoot) {
        // Only failure counts here; whether the root folder matches is ignored. The lookup asks
        // the entity first, so a key it does not have is answered with nothing and is never passed
        // to valueForKey.
        PredicateEvaluation e = parsed.predicate->evaluate([projectRoot](const std::string& key) -> std::optional<Value> {
            if (!projectRoot->entity().attribute(key)) return std::nullopt;
            return projectRoot->valueForKey(key);
        });
        if (e.failed())
            refuse("matchesFormat parsed, but cannot be evaluated against a file: " +
                   (e.error->empty() ? std::string("unknown problem") : *e.error) + kKeysNote);
    }
    return *parsed.predicate;
}

// Consumes the matching fields from both maps, so that prepare's later check against the row's
// attributes does not see them. An empty result means none were sent and the stored predicate
// stays as it is.
std::optional<Predicate> AgentCollectionsBroker::applyHookMatchingFields(AgentSettingValueMap& values,
                                                                         std::map<std::string, std::string>& literals,
                                                                         const ManagedObject* projectRoot) {
    std::vector<std::string> problems;
    // Tells "not sent" from "sent empty": a missing or absent value gives nullopt, while an empty
    // list gives an empty vector. The difference decides below whether the predicate is rebuilt at
    // all.
    auto takeList = [&](const std::string& name) -> std::optional<std::vector<std::string>> {
        if (literals.erase(name))
            problems.push_back(name + " is a list and cannot be given as key=value; send it through --values as JSON");
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        // Copied before the erase, which destroys the map's own entry.
        AgentSettingValue v = it->second;
        values.erase(it);
        if (v.isAbsent()) return std::nullopt;
        if (v.kind() != AgentSettingValue::Case::list) {
            problems.push_back(name + " (expected stringList)");
            return std::nullopt;
        }
        std::vector<std::string> out;
        for (const std::string& s : std::get<std::vector<std::string>>(v.storage())) {
            // Entries are trimmed and blanks dropped, so [" png ", ""] becomes ["png"].
            std::string t = trimmedHorizontal(s);
            if (!t.empty()) out.push_back(t);
        }
        return out;
    };
    std::optional<std::vector<std::string>> extensions = takeList("matchExtensions");
    std::optional<std::vector<std::string>> contains = takeList("pathContains");
    std::optional<std::vector<std::string>> notContains = takeList("pathDoesNotContain");
    std::optional<std::string> format;
    // Unlike the lists, a format is plain text and may also come as a literal. Literals are
    // consulted only when values has no entry of this name.
    if (auto it = values.find("matchesFormat"); it != values.end()) {
        AgentSettingValue v = it->second;
        values.erase(it);
        if (v.kind() == AgentSettingValue::Case::text)
            format = std::get<std::string>(v.storage());
        else if (!v.isAbsent())
            problems.push_back("matchesFormat (expected text)");
    } else if (auto lit = literals.find("matchesFormat"); lit != literals.end()) {
        format = lit->second;
        literals.erase(lit);
    }
    // Thrown only after all four fields have been looked at, so that one refusal names every
    // problem found.
    if (!problems.empty()) throw AgentSettingsError::patchRefused({}, problems, {});
    // Sending any one list rebuilds the whole predicate, with the lists not sent taken as empty.
    // Patching only pathContains on a hook that tested for .png therefore drops the .png test; a
    // caller who wants to keep it must send it again.
    if (extensions || contains || notContains) {
        if (format)
            refuse("matchesFormat replaces the whole predicate and cannot be combined with matchExtensions, "
                   "pathContains or pathDoesNotContain; send one or the other");
        return hookPredicate(extensions.value_or(std::vector<std::string>{}),
                             contains.value_or(std::vector<std::string>{}),
                             notContains.value_or(std::vector<std::string>{}));
    }
    if (format) return hookPredicate(*format, projectRoot);
    return std::nullopt;
}

// ---------------------------------------------------------------- rows

LPProject* AgentCollectionsBroker::project(const std::string& path) {
    // An empty path skips both normalizing and the lookup and ends in noProjectAtPath. Callers can
    // rely on the returned project not being null.
    const std::string resolved = path.empty() ? std::string() : AgentPath::normalized(path);
    LPProject* p =
        resolved.empty()
            ? nullptr
            : ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext()).project;
    if (!p) throw AgentSettingsError::noProjectAtPath(resolved);
    return p;
}

// Null when there is no main context or its model has no such entity. Callers have to check:
// schema skips the kind, while add refuses.
const EntityDescription* AgentCollectionsBroker::entity(AgentCollectionKind kind) {
    ObjectContext* context = model_.contexts().mainContext();
    return context ? context->model().entity(entityName(kind)) : nullptr;
}

// The order of the result depends on the kind: hooks by runOrder, build steps as the project holds
// them, presets by name, languages by extension. Only hooks and build steps are given a position.
std::vector<AgentCollectionRow> AgentCollectionsBroker::rows(AgentCollectionKind kind, LPProject* p) {
    std::vector<AgentCollectionRow> out;
    const std::string g = group(kind);
    switch (kind) {
        case AgentCollectionKind::hooks: {
            std::vector<LPHook*> hooks = p->hooks().toVector();
            // A missing runOrder counts as 0, and the stable sort keeps hooks with equal numbers
            // in the order they came. The position set below is the index after sorting, not
            // runOrder itself: hooks with runOrder 5 and 9 get positions 0 and 1.
            std::stable_sort(hooks.begin(), hooks.end(), [](LPHook* a, LPHook* b) {
                return a->runOrder().value_or(0) < b->runOrder().value_or(0);
            });
            for (std::size_t i = 0; i < hooks.size(); ++i) {
                AgentCollectionRow r;
                r.id = hooks[i]->uuidString().value_or("");
                r.name = hooks[i]->name().value_or("");
                r.position = static_cast<std::int64_t>(i);
                r.matches = matchesText(hooks[i]);
                r.values = valuesOf(*hooks[i], g);
                out.push_back(std::move(r));
            }
            break;
        }
        case AgentCollectionKind::buildSteps: {
            std::vector<LPBuildStep*> steps = p->buildSteps().toVector();
            // Not sorted, because the project's own order of steps is the meaningful one. The
            // index given here is on the same scale as the position that reorder takes.
            for (std::size_t i = 0; i < steps.size(); ++i) {
                AgentCollectionRow r;
                r.id = steps[i]->uuidString().value_or("");
                r.name = steps[i]->name().value_or("");
                r.position = static_cast<std::int64_t>(i);
                r.buildStepType = stepType(steps[i]);
                r.values = valuesOf(*steps[i], g);
                // A step's script is shown as part of the step: its attributes go into the same
                // map, and the caller sees one row. When a patch comes back, apply works out which
                // of the two objects owns each name.
                if (LPUserScript* script = steps[i]->userScript())
                    for (auto& [name, value] : valuesOf(*script, g)) r.values[name] = value;
                out.push_back(std::move(r));
            }
            break;
        }
        case AgentCollectionKind::webpPresets: {
            LPProjectSettings* settings = p->settings();
            // A project without settings gives an empty list, not an error.
            if (!settings) break;
            std::vector<LPWebpPreset*> presets = settings->webpPresets().toVector();
            std::stable_sort(presets.begin(), presets.end(), [](LPWebpPreset* a, LPWebpPreset* b) {
                return a->name().value_or("") < b->name().value_or("");
            });
            for (LPWebpPreset* preset : presets) {
                AgentCollectionRow r;
                r.id = preset->uuidString().value_or("");
                r.name = preset->name().value_or("");
                r.values = valuesOf(*preset, g);
                out.push_back(std::move(r));
            }
            break;
        }
        case AgentCollectionKind::userLanguages: {
            LPProjectSettings* settings = p->settings();
            if (!settings) break;
            std::vector<LPLanguageDefaultsUSER*> languages = settings->languageDefaultsUserDefined().toVector();
            std::stable_sort(languages.begin(), languages.end(), [](auto* a, auto* b) {
                return a->fileExtension().value_or("") < b->fileExtension().value_or("");
            });
            for (LPLanguageDefaultsUSER* language : languages) {
                AgentCollectionRow r;
                // A language has no other identifier here, so its extension serves as both id and
                // name.
                r.id = r.name = language->fileExtension().value_or("");
                r.values = valuesOf(*language, g);
                out.push_back(std::move(r));
            }
            break;
        }
    }
    return out;
}

// Finds the model object behind a row's id, or null. Ids are compared as optionals, so an object
// with no uuidString never matches, not even an empty id, although rows lists it with one.
ManagedObject* AgentCollectionsBroker::object(AgentCollectionKind kind, const std::string& id, LPProject* p) {
    switch (kind) {
        case AgentCollectionKind::hooks:
            for (LPHook* h : p->hooks())
                if (h->uuidString() == std::optional<std::string>(id)) return h;
            return nullptr;
        case AgentCollectionKind::buildSteps:
            for (LPBuildStep* s : p->buildSteps())
                if (s->uuidString() == std::optional<std::string>(id)) return s;
            return nullptr;
        case AgentCollectionKind::webpPresets:
            if (LPProjectSettings* settings = p->settings())
                for (LPWebpPreset* preset : settings->webpPresets())
                    if (preset->uuidString() == std::optional<std::string>(id)) return preset;
            return nullptr;
        case AgentCollectionKind::userLanguages:
            // Languages are matched by extension with case ignored, which is also how add notices
            // that "PY" is taken when "py" exists.
            if (LPProjectSettings* settings = p->settings())
                for (LPLanguageDefaultsUSER* l : settings->languageDefaultsUserDefined())
                    if (agentPathsEqualIgnoringCase(l->fileExtension().value_or(""), id)) return l;
            return nullptr;
    }
    return nullptr;
}

// Writes the configuration file and hands back the project to go on with; callers replace their
// pointer with it after awaiting. The path is read before the wait, so the error can name the
// project without touching p again.
Task<LPProject*> AgentCollectionsBroker::exportConfigFile(LPProject* p) {
    const std::string root = AgentSettingsBroker::projectPath(p);
    Task<LPProject*> writing = AgentSettingsBroker::writeProjectFile(
        model_, p, logger_,
        "The project's hooks or build steps were changed, but its configuration file could not be written.");
    LPProject* again = co_await writing;
    if (!again) throw AgentSettingsError::noProjectAtPath(root);
    co_return again;
}

// With no kind given, the answer has an entry for each of the four kinds, even where a project has
// no rows of it.
AgentCollectionList AgentCollectionsBroker::list(const AgentCollectionListRequest& request) {
    LPProject* p = project(request.path);
    AgentCollectionList out;
    out.projectPath = AgentSettingsBroker::projectPath(p);
    if (request.kind) {
        out.collections[*request.kind] = rows(*request.kind, p);
    } else {
        for (AgentCollectionKind k : kAllKinds) out.collections[k] = rows(k, p);
    }
    return out;
}

// Needs no project, since descriptors come from the model's entities. The main context is checked
// first because entity reads the model through it; otherwise a missing context would look like an
// empty schema.
std::vector<AgentSettingDescriptor> AgentCollectionsBroker::schema(const std::optional<AgentCollectionKind>& kind) {
    if (!model_.contexts().mainContext()) throw AgentSettingsError::settingsUnavailable();
    std::vector<AgentSettingDescriptor> out;
    for (AgentCollectionKind k : kAllKinds) {
        if (kind && *kind != k) continue;
        const EntityDescription* e = entity(k);
        if (!e) continue;
        auto more = descriptors(*e, group(k));
        out.insert(out.end(), more.begin(), more.end());
        if (k == AgentCollectionKind::hooks) {
            auto matching = hookMatchingDescriptors();
            out.insert(out.end(), matching.begin(), matching.end());
        }
    }
    return out;
}

// ---------------------------------------------------------------- changes

AgentCollectionsBroker::Prepared AgentCollectionsBroker::prepare(AgentCollectionKind kind,
                                                                 const EntityDescription& rowEntity,
                                                                 const EntityDescription* scriptEntity,
                                                                 AgentSettingValueMap values,
                                                                 std::map<std::string, std::string> literals,
                                                                 LPProject* p) {
    // Checks a request without touching the model, which is why add can run it before the row
    // exists. Both maps are parameters by value, so taking fields out of them leaves the caller's
    // copies whole.
    Prepared out;
    // Has to come first: the matching fields would otherwise be looked up as row attributes below.
    if (kind == AgentCollectionKind::hooks) out.predicate = applyHookMatchingFields(values, literals, p->rootFolder());
    // A patch of matching fields alone is used up by now, and only the predicate is returned.
    if (values.empty() && literals.empty()) return out;
    std::map<std::string, AgentSettingDescriptor> byName;
    for (auto& d : descriptors(rowEntity, group(kind))) byName[d.name] = d;
    // Step and script attributes go into one table, so a caller can send both in one patch without
    // saying which object they belong to.
    if (scriptEntity)
        for (auto& d : descriptors(*scriptEntity, group(kind))) byName[d.name] = d;
    // Literals come as bare strings, so the descriptors are passed along to read them by. From
    // here on only the resolved map is used.
    AgentSettingValueMap resolved = AgentDefaultsBroker::resolvedValues(values, literals, byName);
    std::vector<std::string> unknown, mistyped;
    for (const auto& [name, value] : resolved) {
        auto it = byName.find(name);
        if (it == byName.end()) {
            unknown.push_back(name);
            continue;
        }
        const AgentSettingDescriptor& d = it->second;
        // An absent value stands for clearing, and it is refused for an attribute that is not
        // optional. The refusal names the expected type in either case.
        if (!AgentSettingsSchema::accepts(value, d.valueType) || (value.isAbsent() && !d.isOptional)) {
            mistyped.push_back(name + " (expected " + AgentSettingsSchema::typeName(d.valueType) + ")");
            continue;
        }
        if (value.kind() == AgentSettingValue::Case::list) {
            if (auto bad = AgentSettingsBroker::entryWithReservedDelimiter(
                    std::get<std::vector<std::string>>(value.storage())))
                mistyped.push_back(name + " (the entry \"" + *bad + "\" contains a reserved delimiter)");
        }
        // Trimming serves the test only: a name of blanks is refused, but an accepted name is kept
        // as it was sent.
        if (name == "name" && value.kind() == AgentSettingValue::Case::text &&
            AgentGroupsBroker::trimmed(std::get<std::string>(value.storage())).empty())
            mistyped.push_back("name cannot be empty");
    }
    // Unknown and mistyped names are gathered over the whole loop, so nothing is returned for
    // storing unless every value passed.
    if (!unknown.empty() || !mistyped.empty()) throw AgentSettingsError::patchRefused(unknown, mistyped, {});
    out.values = std::move(resolved);
    return out;
}

// Changes one existing row, writes the file and answers with the row as it then reads. Lookups and
// checks come before the first write to the model, so a refused patch changes nothing. There is no
// co_await between the busy check and the last edit, so the coroutine does not give way in
// between.
Task<AgentCollectionRow> AgentCollectionsBroker::apply(AgentCollectionPatch patch) {
    LPProject* p = project(patch.path);
    if (patch.values.empty() && patch.literals.empty()) throw AgentSettingsError::nothingToChange();
    ManagedObject* target = object(patch.kind, patch.id, p);
    if (!target) throw AgentSettingsError::unknownRow(group(patch.kind), patch.id);
    // Stays null for other kinds and for a step without a script. In that case prepare does not
    // know the script's names and refuses them as unknown.
    ManagedObject* script = nullptr;
    if (target->isKindOf(LPBuildStep::entityName())) script = static_cast<LPBuildStep*>(target)->userScript();
    Prepared prepared = prepare(patch.kind, target->entity(), script ? &script->entity() : nullptr, patch.values,
                                patch.literals, p);
    // A running refresh re-reads the configuration file and would put back
    // what it says, and the file cannot be written until it ends: a change
    // made now would be answered as done and then lost.
    if (model_.queue().isBusy()) throw AgentSettingsError::modelIsIndexing();

    // prepare fills in a predicate only for the hooks kind, which is what makes the cast to LPHook
    // valid.
    if (prepared.predicate) {
        if (std::optional<Bytes> archive = archivePredicate(*prepared.predicate))
            static_cast<LPHook*>(target)->setPredicate(*archive);
    }
    for (const auto& [name, value] : prepared.values) {
        // Reads as (the row has the attribute, or there is no script) ? target : script. The row's
        // own attributes come first, and the script receives only names the step lacks.
        ManagedObject* owner = target->entity().attribute(name) || !script ? target : script;
        owner->setValueForKey(name, AgentSettingsSchema::storedValue(value));
    }
    // A build step's script switched on (or written) here is approved on
    // this computer, as in the Build Steps pane, so that reading the
    // configuration file again keeps it on.
    if (auto* userScript = static_cast<LPUserScript*>(script); userScript && userScript->enabled().value_or(false))
        model_.approvals().recordApproval(userScript);
    Task<LPProject*> exporting = exportConfigFile(p);
    p = co_await exporting;
    // Read again from the project that came out of the write, so the answer shows what is stored
    // and not merely what was sent.
    for (AgentCollectionRow& r : rows(patch.kind, p))
        if (r.id == patch.id) co_return r;
    throw AgentSettingsError::unknownRow(group(patch.kind), patch.id);
}

// Creates the bare row and returns the id by which rows and object will find it. It checks no
// input itself: add must have made sure that buildStepType is set, since it is dereferenced here.
// A creation that yields nothing is reported as the model being busy indexing.
std::string AgentCollectionsBroker::make(const AgentCollectionAddRequest& request, LPProject* p) {
    switch (request.kind) {
        case AgentCollectionKind::buildSteps: {
            // The new step is found by comparing ids from before and after: with A and B before
            // and A, B and C after, C is returned.
            std::set<std::string> before;
            for (LPBuildStep* s : p->buildSteps()) before.insert(s->uuidString().value_or(""));
            if (!model_.edits().establishNewBuildStep(modelNumber(*request.buildStepType), p))
                throw AgentSettingsError::modelIsIndexing();
            for (LPBuildStep* s : p->buildSteps())
                if (!before.count(s->uuidString().value_or(""))) return s->uuidString().value_or("");
            throw AgentSettingsError::groupUnavailable("buildSteps");
        }
        case AgentCollectionKind::webpPresets: {
            LPWebpPreset* preset = model_.edits().createNewWebpPreset(p);
            if (!preset) throw AgentSettingsError::modelIsIndexing();
            return preset->uuidString().value_or("");
        }
        case AgentCollectionKind::userLanguages: {
            // Follows the same trimming and dot rule as add, so " .foo" becomes "foo" in both
            // places and the id returned is the extension that was checked.
            std::string extension = AgentGroupsBroker::trimmed(request.fileExtension.value_or(""));
            if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
            if (!model_.edits().createNewUserLanguageDefaults(p, extension))
                throw AgentSettingsError::modelIsIndexing();
            return extension;
        }
        case AgentCollectionKind::hooks: {
            LPHook* hook = model_.edits().establishNewHook(p);
            if (!hook) throw AgentSettingsError::modelIsIndexing();
            return hook->uuidString().value_or("");
        }
    }
    throw AgentSettingsError::groupUnavailable(group(request.kind));
}

// Works in two stages: the row is made and written with its initial settings, then any values sent
// are applied as an ordinary patch. The checks in between the wait and the creation cover both
// stages.
Task<AgentCollectionRow> AgentCollectionsBroker::add(AgentCollectionAddRequest request, double timeoutSeconds) {
    LPProject* p = project(request.path);
    // The path is kept rather than the pointer, because the project is looked up afresh after the
    // wait.
    const std::string root = AgentSettingsBroker::projectPath(p);
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);

    // The project may have gone while we waited.
    p = ModelLookups::projectOrFramework(root, model_.contexts().mainContext());
    if (!p) throw AgentSettingsError::noProjectAtPath(root);

    // Everything is checked before the row is made, so that a refused add
    // leaves nothing behind.
    if (request.kind == AgentCollectionKind::buildSteps && !request.buildStepType)
        refuse("buildStepType is required: a build step cannot be made without knowing what it does");
    if (request.kind == AgentCollectionKind::userLanguages) {
        std::string extension = AgentGroupsBroker::trimmed(request.fileExtension.value_or(""));
        // Has to precede the next line, since front on an empty string is undefined.
        if (extension.empty()) throw AgentSettingsError::fileExtensionRequired();
        if (extension.front() == '.') extension.erase(0, 1);
        if (std::optional<std::string> reason = UserLanguages::refusal(extension)) refuse(*reason);
        if (object(AgentCollectionKind::userLanguages, extension, p))
            refuse("\"" + extension + "\" already has settings of its own in this project");
    }
    if (!request.values.empty() || !request.literals.empty()) {
        // There is no row to ask for its entity yet, so it is taken from the model.
        const EntityDescription* rowEntity = entity(request.kind);
        if (!rowEntity) throw AgentSettingsError::groupUnavailable(group(request.kind));
        // A run-script step gets a script, whose settings the step's row carries.
        const EntityDescription* scriptEntity = nullptr;
        if (request.kind == AgentCollectionKind::buildSteps && request.buildStepType == AgentBuildStepType::runScript)
            scriptEntity = model_.contexts().mainContext()->model().entity(LPUserScript::entityName());
        // Called for its refusals alone, and the result is dropped. apply prepares the same values
        // again once the real row exists.
        prepare(request.kind, *rowEntity, scriptEntity, request.values, request.literals, p);
    }

    // The first change to the model; everything above either throws or leaves it alone.
    const std::string id = make(request, p);
    Task<LPProject*> exporting = exportConfigFile(p);
    p = co_await exporting;
    // apply refuses an empty patch with nothingToChange, so a row added without values is read
    // back directly.
    if (request.values.empty() && request.literals.empty()) {
        for (AgentCollectionRow& r : rows(request.kind, p))
            if (r.id == id) co_return r;
        throw AgentSettingsError::groupUnavailable(group(request.kind));
    }
    AgentCollectionPatch patch;
    patch.path = request.path;
    patch.kind = request.kind;
    patch.id = id;
    patch.values = request.values;
    patch.literals = request.literals;
    Task<AgentCollectionRow> applying = apply(std::move(patch));
    co_return co_await applying;
}

// Deletes one row and writes the file. The row is looked up only after the wait, so no pointer to
// it is held while other work may run.
Task<void> AgentCollectionsBroker::remove(AgentCollectionRemoveRequest request, double timeoutSeconds) {
    LPProject* p = project(request.path);
    const std::string root = AgentSettingsBroker::projectPath(p);
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);
    p = ModelLookups::projectOrFramework(root, model_.contexts().mainContext());
    if (!p) throw AgentSettingsError::noProjectAtPath(root);
    const std::string g = group(request.kind);
    switch (request.kind) {
        case AgentCollectionKind::buildSteps: {
            auto* step = static_cast<LPBuildStep*>(object(request.kind, request.id, p));
            if (!step) throw AgentSettingsError::unknownRow(g, request.id);
            // Only a stored false blocks removal; a step with no canDelete value may be removed.
            if (step->canDelete() == std::optional<bool>(false))
                refuse("the build step \"" + step->name().value_or("") +
                       "\" is one Pelorin requires and cannot be removed");
            if (!model_.edits().deleteBuildStep(step)) throw AgentSettingsError::modelIsIndexing();
            break;
        }
        case AgentCollectionKind::webpPresets: {
            auto* preset = static_cast<LPWebpPreset*>(object(request.kind, request.id, p));
            if (!preset) throw AgentSettingsError::unknownRow(g, request.id);
            if (!model_.edits().deleteWebpPreset(preset)) throw AgentSettingsError::modelIsIndexing();
            break;
        }
        case AgentCollectionKind::userLanguages:
            // refuse never returns, so control cannot run on into the hooks case below.
            refuse("a user-defined language's settings cannot be removed once made");
        case AgentCollectionKind::hooks: {
            auto* hook = static_cast<LPHook*>(object(request.kind, request.id, p));
            if (!hook) throw AgentSettingsError::unknownRow(g, request.id);
            if (!model_.edits().deleteHook(hook)) throw AgentSettingsError::modelIsIndexing();
            break;
        }
    }
    // The project returned is not needed, but the task is still awaited so that a failure in
    // writing reaches the caller.
    Task<LPProject*> exporting = exportConfigFile(p);
    co_await exporting;
}

Task<AgentCollectionRowList> AgentCollectionsBroker::reorder(AgentCollectionReorderRequest request,
                                                             double timeoutSeconds) {
    if (request.kind != AgentCollectionKind::buildSteps)
        refuse(group(request.kind) + " is not held in an order Pelorin acts on");
    LPProject* p = project(request.path);
    // Checked before the wait so that a wrong id fails at once, and again after it because the
    // step may have been removed meanwhile.
    if (!object(request.kind, request.id, p)) throw AgentSettingsError::unknownRow("buildSteps", request.id);
    const std::string root = AgentSettingsBroker::projectPath(p);
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);
    p = ModelLookups::projectOrFramework(root, model_.contexts().mainContext());
    if (!p) throw AgentSettingsError::noProjectAtPath(root);
    auto* step = static_cast<LPBuildStep*>(object(request.kind, request.id, p));
    if (!step) throw AgentSettingsError::unknownRow("buildSteps", request.id);
    // Checked after the wait for the same reason as in apply: an edit made during a refresh could
    // be lost. Nothing suspends from here until the step is back in place.
    if (model_.queue().isBusy()) throw AgentSettingsError::modelIsIndexing();
    // The step is taken out before counting, so position refers to the list without it. Moving A
    // to 2 in A, B, C, D leaves B, C, D and gives B, C, A, D.
    p->removeBuildStepsObject(step);
    const std::size_t left = p->buildSteps().size();
    // Clamps the position to 0 through left: with three steps left, -3 becomes 0 and 99 becomes 3,
    // the end. The max has to come before the cast, since a negative number cast to size_t turns
    // into a huge one and would land at the end.
    p->insertBuildStepsObject(step, std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(request.position, 0)), left));
    Task<LPProject*> exporting = exportConfigFile(p);
    p = co_await exporting;
    // The whole list is returned because moving one step can shift the positions of others.
    co_return rows(AgentCollectionKind::buildSteps, p);
}

}  // namespace pelorin
