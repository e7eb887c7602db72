#pragma once
// The model's named fetch requests, as functions over the context's
// in-memory indexes (by path, by identifier). Paths compare exactly, as the
// file system does here.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace FetchTemplates {

std::vector<LPFilesystemItem*> itemByInputFullPathIncludingShadows(ObjectContext& context,
                                                                   const std::string& path);
std::vector<LPFilesystemItem*> itemByInputFullPathExcludingShadows(ObjectContext& context,
                                                                   const std::string& path);
// Every project, frameworks included.
std::vector<LPProject*> allProjectsAndFrameworks(ObjectContext& context);
std::vector<LPProject*> projectByUUIDString(ObjectContext& context, const std::string& uuid);
// The folders of the project that indexing skips (shouldIndex false).
std::vector<LPFolder*> allSkippedFoldersInProject(ObjectContext& context, LPProject* project);
std::vector<LPGroup*> allGroups(ObjectContext& context);
std::vector<LPGroup*> projectsGroup(ObjectContext& context);    // groupType 0
std::vector<LPGroup*> frameworksGroup(ObjectContext& context);  // groupType 1
std::vector<LPWebpPreset*> webpPresetByUUID(ObjectContext& context, const std::string& uuid);

// The substitution variables of a template: "PATH", "UUIDSTRING",
// "uuidString" as strings, "PROJECT" as an object.
struct Variables {
    std::map<std::string, std::string> strings;
    ManagedObject* project = nullptr;
};
// Runs a template by its name ("FetchAllProjectsAndFrameworks", ...). None
// when the model has no template of that name.
std::optional<std::vector<ManagedObject*>> run(ObjectContext& context, const std::string& name,
                                               const Variables& variables = {});

}  // namespace FetchTemplates

}  // namespace pelorin
