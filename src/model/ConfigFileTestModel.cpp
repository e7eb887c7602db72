/*
 * Builds a project object graph in memory from the dictionary form of a configuration file. The
 * constructor opens a private context and loads the canonical defaults, newProject makes the
 * project with its root folder and settings, and addItem hangs files and folders on it.
 * loadProject runs on top of both, adding attributes, items, import links, hooks and build steps
 * from the dictionary. Entries that are absent or of the wrong container type are passed over, so
 * a partial configuration still gives a project.
 */
#include "model/ConfigFileTestModel.h"

#include <filesystem>

#include "BuildPaths.h"
#include "model/ConfigFileKeyTables.h"
#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "platform/Plist.h"
#include "shared/LPConstants.h"

namespace pelorin {

TestModel::TestModel() : context_(ObjectContext::makeInMemory(projectObjectModel())) {
    // Read from the source tree, so the tests need that folder at run time. If the file can't be
    // read or isn't a dictionary, canonical_ keeps its initial value and no error is raised.
    std::optional<Value> plist =
        readPlistFile(std::filesystem::path(PELORIN_SOURCE_DIR) / "resources" / "AppDefaults.plist");
    if (plist && plist->isDictionary()) canonical_ = *plist->dictionaryPtr();
}

// The pointer is handed on to populateProjectSettings unchecked. Pending changes are not processed
// here; loadProject does that once at its end, and a direct caller must do it if needed.
ManagedObject* TestModel::newProject(const Value::Dictionary* configuration) {
    ManagedObject* project = context_->insertNewObject("LPProject");
    ManagedObject* root = context_->insertNewObject("LPProjectRootFolder");
    root->setValueForKey("inputFullPath", Value("/work/project"));
    root->setValueForKey("inputAbbreviatedPath", Value("/"));
    root->setValueForKey("fileType", Value(fileTypeBits(LPFileTypeFolder)));
    root->setValueForKey("shouldIndex", Value(true));
    root->setObjectForKey("parentProject", project);
    project->setObjectForKey("rootFolder", root);
    ManagedObject* settings = context_->insertNewObject("LPProjectSettings");
    project->setObjectForKey("settings", settings);
    populateProjectSettings(*settings, configuration, userDefaults_, canonical_);
    return project;
}

// The path must begin with a slash because it is appended as it stands: "/css/a.scss" becomes
// "/work/project/css/a.scss". Returns null if the context makes no object for the entity name.
ManagedObject* TestModel::addItem(ManagedObject& project, const std::string& entityName, const std::string& path) {
    ManagedObject* item = context_->insertNewObject(entityName);
    if (!item) return nullptr;
    item->setValueForKey("inputAbbreviatedPath", Value(path));
    item->setValueForKey("inputFullPath", Value("/work/project" + path));
    item->setValueForKey("isShadowItem", Value(false));
    item->setObjectForKey("parentProject", &project);
    // The parent is the root folder at every depth, so "/css/a.scss" gets no "/css" folder
    // between. The project must already have its rootFolder, as newProject sets it.
    item->setObjectForKey("parentItem", project.objectForKey("rootFolder"));
    return item;
}

namespace {

const Value* member(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace

ManagedObject* TestModel::loadProject(const Value::Dictionary& configuration) {
    ManagedObject* project = newProject(&configuration);

    if (const Value* attributes = member(configuration, "projectAttributes"); attributes && attributes->isDictionary()) {
        for (const auto& [key, value] : *attributes->dictionaryPtr()) {
            if (key == "creationDate" || key == "lastBuiltDate") {
                // The file holds dates as numbers, which must be wrapped as Date; a value that
                // isn't a number becomes Date 0.
                project->setValueForKey(key, Value(Date{value.toReal().value_or(0)}));
            } else {
                project->setValueForKey(key, value);
            }
        }
    }

    // Filled while the files are read and used to resolve import links, so files have to come
    // first.
    std::map<std::string, ManagedObject*> byPath;
    if (const Value* files = member(configuration, "files"); files && files->isDictionary()) {
        for (const auto& [path, entry] : *files->dictionaryPtr()) {
            const Value::Dictionary* e = entry.dictionaryPtr();
            if (!e) continue;
            const std::int64_t type = member(*e, "ft") ? member(*e, "ft")->toInteger().value_or(0) : 0;
            std::string entity = "LPFileOTHER";
            if (fileTypeFromBits(type) == LPFileTypeFolder) entity = "LPFolder";
            // A kind must match the type bits exactly and then replaces the choice made above.
            // With no match the item stays LPFolder or LPFileOTHER, as it does when "ft" is
            // missing and no kind has type 0.
            for (const FileKindSpec& kind : fileKindSpecs()) {
                if (fileTypeBits(kind.fileType) == type) entity = kind.entityName;
            }
            ManagedObject* item = addItem(*project, entity, path);
            item->setValueForKey("fileType", Value(type));
            // A listed folder starts out not indexed, unlike the root folder.
            if (entity == "LPFolder") item->setValueForKey("shouldIndex", Value(false));
            applyTypeSpecificSettings(*item, e);
            // Copied after the type-specific settings, so values given in the entry have the last
            // word for these attributes.
            for (const auto& [key, attribute] : {std::pair{"oAP", "outputAbbreviatedPath"},
                                                 std::pair{"oA", "outputAction"}, std::pair{"oF", "outputFlags"}}) {
                if (const Value* v = member(*e, key)) item->setValueForKey(attribute, *v);
            }
            byPath[path] = item;
        }
    }

    if (const Value* links = member(configuration, "manualImportLinks"); links && links->isDictionary()) {
        for (const auto& [path, list] : *links->dictionaryPtr()) {
            ManagedObject* base = byPath[path];
            // An unknown path yields a null base here, and its whole list of links is dropped.
            if (!base || !list.isArray()) continue;
            for (const Value& link : *list.arrayPtr()) {
                const Value* linkedPath = link.find("linkedFileAbbreviatedPath");
                // An unknown target doesn't drop the link: it is still created, with a null
                // linkedFile.
                ManagedObject* linked = linkedPath && linkedPath->isString() ? byPath[*linkedPath->stringPtr()] : nullptr;
                ManagedObject* object = context_->insertNewObject("LPImportLink");
                object->setValueForKey("createdInApp", Value(true));
                if (const Value* type = link.find("type")) object->setValueForKey("type", *type);
                if (const Value* follow = link.find("followForSyntaxChecking")) {
                    object->setValueForKey("followForSyntaxChecking", *follow);
                }
                object->setObjectForKey("linkedFile", linked);
                object->setObjectForKey("baseFile", base);
                object->setObjectForKey("parentProject", project);
            }
        }
    }

    if (const Value* hooks = member(configuration, "hooks"); hooks && hooks->isArray()) {
        for (const Value& hook : *hooks->arrayPtr()) {
            ManagedObject* object = context_->insertNewObject("LPHook");
            // Keys absent from the entry are not set, so the new object keeps its initial values
            // for them.
            for (const char* key : {"name", "scriptSourceString", "runOrder", "scriptType", "enabled", "uuidString"}) {
                if (const Value* v = hook.find(key)) object->setValueForKey(key, *v);
            }
            object->setObjectForKey("parentProject", project);
        }
    }
    if (const Value* steps = member(configuration, "buildSteps"); steps && steps->isArray()) {
        for (const Value& step : *steps->arrayPtr()) {
            ManagedObject* object = context_->insertNewObject("LPBuildStep");
            for (const char* key : {"name", "stepType", "uuidString"}) {
                if (const Value* v = step.find(key)) object->setValueForKey(key, *v);
            }
            // A script object exists only for steps that carry a source. The step's own
            // "uuidString" stays on the step, while "scriptUUIDString" becomes the script's
            // uuidString.
            if (const Value* source = step.find("scriptSourceString")) {
                ManagedObject* script = context_->insertNewObject("LPUserScript");
                script->setValueForKey("scriptSourceString", *source);
                if (const Value* v = step.find("scriptType")) script->setValueForKey("scriptType", *v);
                if (const Value* v = step.find("scriptUUIDString")) script->setValueForKey("uuidString", *v);
                object->setObjectForKey("userScript", script);
            }
            object->setObjectForKey("parentProject", project);
        }
    }
    // One pass after everything is linked, so the caller receives a graph with no changes left
    // pending from the load.
    context_->processPendingChanges();
    return project;
}

}  // namespace pelorin
