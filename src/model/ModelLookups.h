#pragma once
// Stateless lookups over a context of the project model: a file, a project
// or framework, the project that contains a path, a skipped folder, the
// groups, and every project and framework in order. A missing context
// gives nothing. Call them on the context's own thread and use the results
// only there.
//
// Paths are compared exactly, as the file system compares them (including
// letter case), so a path holding "*", "?" or "\" matches only itself.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/EntityID.h"

namespace pelorin {

class ManagedObject;
class ObjectContext;
class LPFile;
class LPFilesystemItem;
class LPFolder;
class LPGroup;
class LPProject;

namespace ModelLookups {

// The folder of a project's root, or nothing when it has none (or an empty
// one).
std::optional<std::string> rootPath(const LPProject* project);

// The entity with the identifier when it is of the entity (or one derived
// from it) named; null when there is none.
ManagedObject* object(ObjectID id, const char* entityName, ObjectContext* context);
template <class T>
T* object(ObjectID id, ObjectContext* context) {
    return static_cast<T*>(object(id, T::entityName(), context));
}

// The file whose inputFullPath is the path (a leading "~" is expanded).
LPFile* file(const std::string& path, ObjectContext* context);
// The project or framework whose root folder is at the path ("~" expanded).
LPProject* projectOrFramework(const std::string& path, ObjectContext* context);
LPProject* project(const std::string& uuid, ObjectContext* context);

struct Containing {
    LPProject* project = nullptr;
    LPFilesystemItem* item = nullptr;
};
// The item at exactly the path and its project; otherwise the first
// project (in store order) whose root folder holds the path strictly below
// it, without an item. The path is taken as it is ("~" is not expanded).
Containing projectContaining(const std::string& path, bool includingShadowItems, ObjectContext* context);

// The project's skipped folder that holds the path strictly below it.
LPFolder* skippedFolder(const std::string& path, LPProject* project, ObjectContext* context);

struct ProjectsAndFrameworks {
    std::vector<LPProject*> projects;
    std::vector<LPProject*> frameworks;
};
// Each list sorted stably by sortIndex (absent counts as 0).
ProjectsAndFrameworks projectsAndFrameworks(ObjectContext* context);

// The groups a named fetch template returns ("FetchAllGroups" ...).
std::vector<LPGroup*> groups(const std::string& templateName, ObjectContext* context);

// Every item below the folder, depth first: each child, then the items
// below it when it is a folder. The folder itself is not included.
std::vector<LPFilesystemItem*> items(LPFolder* folder);

}  // namespace ModelLookups

}  // namespace pelorin
