/*
 * Builds a project's list of build steps from its configuration, and makes or deletes single
 * steps. syncBuildSteps first decides whether the list is usable; if it is not, the most it does
 * is add the default step to a project without any. Otherwise it notes what the old steps must
 * hand on, deletes them, creates the new ones in order and attaches them at the end. The notes
 * have to come first, because scripts and open states are recognised by identifiers read from the
 * old steps. Without an object context the functions change nothing.
 */
#include "model/BuildSteps.h"

#include <algorithm>
#include <map>
#include <set>

#include "model/ApprovalKeys.h"
#include "model/ConfigValueReads.h"
#include "model/Entities.h"
#include "model/PSKeys.h"
#include "model/ProjectConfigFile.h"
#include "model/SettingsSyncer.h"
#include "platform/Uuid.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

namespace B = PSDictKey::BuildStep;

using configvalues::integerOf;
using configvalues::isNumberLike;
using configvalues::member;

// What is remembered of an old script: copies of its text and switch, so that they outlast the
// step they came from.
struct KnownScript {
    std::string text;
    bool enabled = true;
};

}  // namespace

void BuildSteps::installDefaultBuildStep(LPProject& project) {
    ObjectContext* context = project.context();
    // A project that has steps is left alone, so callers need not check first.
    if (!context || !project.buildSteps().empty()) return;
    LPBuildStep* step = context->insert<LPBuildStep>();
    if (!step) return;
    step->setStepType(std::int64_t{processAllRemaining});
    step->setName(std::string(defaultStepName));
    step->setUuidString(makeUuidString());
    step->setCanDelete(false);
    step->setParentProject(&project);
}

std::vector<std::string> BuildSteps::syncBuildSteps(LPProject& project, const Value::Dictionary* configuration,
                                                    const HookApprovals::Map& approvedHashes,
                                                    bool autoDisableUnknown) {
    std::vector<std::string> switchedOff;
    ObjectContext* context = project.context();
    if (!context) return switchedOff;

    const Value* list = configuration ? member(*configuration, PSDictKey::RootKey::buildSteps) : nullptr;
    const Value::Array* entries = list ? list->arrayPtr() : nullptr;
    // One entry that is not a dictionary discards the whole list, whereas a dictionary without a
    // numeric step type is merely left out below.
    if (entries && !std::all_of(entries->begin(), entries->end(), [](const Value& v) { return v.isDictionary(); })) {
        entries = nullptr;
    }
    // Covers a missing configuration, a missing or malformed list and an empty one, without a log
    // line. An empty list therefore does not clear the project's steps.
    if (!entries || entries->empty()) {
        installDefaultBuildStep(project);
        return switchedOff;
    }

    std::vector<const Value::Dictionary*> readable;
    for (const Value& value : *entries) {
        const Value::Dictionary& entry = *value.dictionaryPtr();
        if (!entry.empty() && isNumberLike(member(entry, B::stepType))) readable.push_back(&entry);
    }
    // The last way out before anything is deleted: a list with entries but no usable one must not
    // cost the project its steps.
    if (readable.empty()) {
        SettingsSyncer::log(
            "The buildSteps list in this project's settings file could not be read, so the project's existing "
            "Build Steps were kept: " +
            project.displayValue().value_or(""));
        installDefaultBuildStep(project);
        return switchedOff;
    }

    // The scripts the project has now, to recognise one the file leaves as it is.
    std::map<std::string, KnownScript> known;
    for (LPBuildStep* step : project.buildSteps()) {
        LPUserScript* script = step->userScript();
        // Without an identifier a script cannot be matched to one in the file, so it is not
        // remembered.
        if (!script || !script->uuidString()) continue;
        known[*script->uuidString()] =
            KnownScript{script->scriptSourceString().value_or(""), script->enabled().value_or(true)};
    }

    // Which steps the window shows opened: a step the file still names
    // stays open when the file is read again (after a build, say).
    std::set<std::string> opened;
    for (LPBuildStep* step : project.buildSteps())
        if (step->expanded().value_or(false) && step->uuidString()) opened.insert(*step->uuidString());

    // Goes through a copy, because clearing the parent and deleting changes the list itself.
    for (LPBuildStep* step : project.buildSteps().toVector()) {
        step->setParentProject(nullptr);
        context->deleteObject(step);
    }
    context->processPendingChanges();

    std::map<std::string, LPFile*> files;
    bool filesIndexed = false;
    std::vector<LPBuildStep*> steps;
    std::int64_t position = 0;
    for (const Value::Dictionary* entry : readable) {
        // Counts readable entries only: the second of them, if unnamed, becomes "Build Step 2"
        // even when an unreadable one stood before it.
        ++position;
        LPBuildStep* step = context->insert<LPBuildStep>();
        if (!step) continue;
        const std::int64_t type = integerOf(*member(*entry, B::stepType));
        step->setStepType(type);
        const Value* name = member(*entry, B::name);
        const std::string stepName =
            name && name->isString() ? *name->stringPtr() : "Build Step " + std::to_string(position);
        step->setName(stepName);
        const Value* uuid = member(*entry, B::uuid);
        step->setUuidString(uuid && uuid->isString() ? *uuid->stringPtr() : makeUuidString());
        // The identifier was set just above in either case, so it can be read without a test.
        if (opened.count(*step->uuidString())) step->setExpanded(true);
        step->setCanDelete(type != processAllRemaining);

        const Value* items = member(*entry, B::itemsToProcess);
        const Value::Array* paths = items ? items->arrayPtr() : nullptr;
        // One item that is not a string drops the step's whole item list.
        if (paths && std::all_of(paths->begin(), paths->end(), [](const Value& v) { return v.isString(); })) {
            // Indexed at the first step with a usable item list and reused by later ones, so a
            // configuration without such lists skips the work.
            if (!filesIndexed) {
                files = SettingsSyncer::filesByFullPath(project);
                filesIndexed = true;
            }
            for (const Value& path : *paths) {
                std::optional<std::string> full =
                    SettingsSyncer::pathInsideProject(project, *path.stringPtr(), "build-step item");
                if (!full) continue;
                // A path that matches no file of the project is passed over, and the step stays.
                if (auto it = files.find(*full); it != files.end()) step->addItemsToProcessObject(it->second);
            }
        }

        if (type == runScript) {
            LPUserScript* script = context->insert<LPUserScript>();
            if (script) {
                script->setParentBuildStep(step);
                const Value* source = member(*entry, B::scriptSourceString);
                const Value* scriptType = member(*entry, B::scriptType);
                const Value* scriptUUID = member(*entry, B::scriptUUIDString);
                // Tells a script the file brought from the placeholder used when its text is
                // missing; the placeholder skips the approval test and stays on.
                const bool fromFile = source && source->isString();
                const std::string text = fromFile ? *source->stringPtr() : std::string(fileScriptPlaceholder);
                const std::string id = scriptUUID && scriptUUID->isString() ? *scriptUUID->stringPtr()
                                                                             : makeUuidString();
                script->setScriptSourceString(text);
                script->setScriptType(isNumberLike(scriptType) ? integerOf(*scriptType) : std::int64_t{1});
                script->setUuidString(id);

                bool enabled = true;
                if (fromFile && !text.empty()) {
                    auto same = known.find(id);
                    // An unchanged script keeps its earlier switch, so one that was off stays off
                    // and is not reported. Changed text goes to the approval test even under a
                    // known identifier.
                    if (!autoDisableUnknown && same != known.end() && same->second.text == text) {
                        enabled = same->second.enabled;
                    } else {
                        // Looked up by project and script identifier together and compared with
                        // the hash of this very text, so neither an edited script nor an approval
                        // given to another clone switches it on.
                        enabled = ApprovalKeys::scriptApproval(approvedHashes, project.uuid().value_or(""), id) ==
                                  HookScript::approvalHash(text);
                        if (!enabled) switchedOff.push_back(stepName);
                    }
                }
                script->setEnabled(enabled);
            }
        }
        steps.push_back(step);
    }
    for (LPBuildStep* step : steps) project.addBuildStepsObject(step);
    return switchedOff;
}

// The type is not checked: one that is neither of the two tested below gives a step with a
// numbered name and no script.
LPBuildStep* BuildSteps::makeBuildStep(std::int64_t type, LPProject& project, std::size_t at) {
    ObjectContext* context = project.context();
    if (!context) return nullptr;
    const std::size_t count = project.buildSteps().size();
    LPBuildStep* step = context->insert<LPBuildStep>();
    if (!step) return nullptr;
    step->setStepType(type);
    step->setUuidString(makeUuidString());
    if (type == processListedItems) {
        step->setName(std::string("New \"Process Certain Files\" Step"));
    } else if (type == runScript) {
        step->setName(std::string("New \"Run Script\" Step"));
        if (LPUserScript* script = context->insert<LPUserScript>()) {
            script->setParentBuildStep(step);
            script->setScriptType(std::int64_t{1});
            script->setUuidString(makeUuidString());
            script->setScriptSourceString(std::string(newScriptPlaceholder));
            script->setEnabled(true);  // made here by the user
        }
    } else {
        // count was taken before the insertion, so a project with four steps gets "#5".
        step->setName(" New Build Step #" + std::to_string(count + 1));
    }
    // An index past the end is cut to the old count: 100 with seven steps becomes 7, which
    // appends.
    project.insertBuildStepsObject(step, std::min(at, count));
    return step;
}

void BuildSteps::deleteBuildStep(LPBuildStep& step) {
    ObjectContext* context = step.context();
    if (!context) return;
    // A step may have no project, or one whose list does not hold it; it is then deleted without
    // touching a list.
    if (LPProject* project = step.parentProject(); project && project->buildSteps().contains(&step)) {
        project->removeBuildStepsObject(&step);
    }
    context->deleteObject(&step);
    context->processPendingChanges();
}

}  // namespace pelorin
