#include "model/ModelLookups.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "shared/LPConstants.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "platform/Paths.h"

namespace pelorin::ModelLookups {

std::optional<std::string> rootPath(const LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
    if (path && path->empty()) return std::nullopt;
    return path;
}

ManagedObject* object(ObjectID id, const char* entityName, ObjectContext* context) {
    ManagedObject* o = context ? context->objectWithID(id) : nullptr;
    return o && o->isKindOf(entityName) ? o : nullptr;
}

LPFile* file(const std::string& path, ObjectContext* context) {
    if (!context) return nullptr;
    for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathIncludingShadows(*context, expandTilde(path)))
        if (item->isKindOf(LPFile::entityName())) return static_cast<LPFile*>(item);
    return nullptr;
}

LPProject* projectOrFramework(const std::string& path, ObjectContext* context) {
    if (!context) return nullptr;
    const std::string wanted = expandTilde(path);
    for (LPProject* p : FetchTemplates::allProjectsAndFrameworks(*context)) {
        LPProjectRootFolder* root = p->rootFolder();
        if (root && root->inputFullPath() == wanted) return p;
    }
    return nullptr;
}

LPProject* project(const std::string& uuid, ObjectContext* context) {
    if (!context) return nullptr;
    auto found = FetchTemplates::projectByUUIDString(*context, uuid);
    return found.empty() ? nullptr : found.front();
}

Containing projectContaining(const std::string& path, bool includingShadowItems, ObjectContext* context) {
    if (!context) return {};
    auto items = includingShadowItems ? FetchTemplates::itemByInputFullPathIncludingShadows(*context, path)
                                      : FetchTemplates::itemByInputFullPathExcludingShadows(*context, path);
    if (!items.empty()) return {items.front()->parentProject(), items.front()};
    for (LPProject* p : FetchTemplates::allProjectsAndFrameworks(*context)) {
        LPProjectRootFolder* root = p->rootFolder();
        if (!root) continue;
        std::optional<std::string> rootPath = root->inputFullPath();
        if (rootPath && isPathAChildOfPath(path, *rootPath)) return {p, nullptr};
    }
    return {};
}

LPFolder* skippedFolder(const std::string& path, LPProject* project, ObjectContext* context) {
    if (!context || !project || project->context() != context) return nullptr;
    // The folders above the path, each looked up by its own path: a few
    // lookups however many items the project holds. The outermost skipped
    // one is the answer.
    LPFolder* found = nullptr;
    std::string folder = standardizePath(path);
    for (std::string above = deletingLastPathComponent(folder); !above.empty() && above != folder;
         above = deletingLastPathComponent(folder)) {
        folder = std::move(above);
        for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathIncludingShadows(*context, folder))
            if (item->parentProject() == project && item->isKindOf(LPFolder::entityName()) && !item->isDeleted() &&
                static_cast<LPFolder*>(item)->shouldIndex() == false)
                found = static_cast<LPFolder*>(item);
    }
    return found;
}

ProjectsAndFrameworks projectsAndFrameworks(ObjectContext* context) {
    ProjectsAndFrameworks out;
    if (!context) return out;
    for (LPProject* p : FetchTemplates::allProjectsAndFrameworks(*context))
        (p->isKindOf(LPFramework::entityName()) ? out.frameworks : out.projects).push_back(p);
    auto bySortIndex = [](LPProject* a, LPProject* b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    };
    std::stable_sort(out.projects.begin(), out.projects.end(), bySortIndex);
    std::stable_sort(out.frameworks.begin(), out.frameworks.end(), bySortIndex);
    return out;
}

std::vector<LPGroup*> groups(const std::string& templateName, ObjectContext* context) {
    std::vector<LPGroup*> out;
    if (!context) return out;
    std::optional<std::vector<ManagedObject*>> found = FetchTemplates::run(*context, templateName);
    if (!found) {
        std::cerr << "The data model has no fetch request template named " << templateName << "." << std::endl;
        return out;
    }
    for (ManagedObject* o : *found)
        if (o->isKindOf(LPGroup::entityName())) out.push_back(static_cast<LPGroup*>(o));
    return out;
}

namespace {

void collectItems(LPFilesystemItem* folder, std::vector<LPFilesystemItem*>& out) {
    for (LPFilesystemItem* child : folder->childItems()) {
        if (!child || child->isDeleted()) continue;
        out.push_back(child);
        if (child->isKindOf(LPFolder::entityName())) collectItems(child, out);
    }
}

}  // namespace

std::vector<LPFilesystemItem*> items(LPFolder* folder) {
    std::vector<LPFilesystemItem*> out;
    if (folder) collectItems(folder, out);
    return out;
}

}  // namespace pelorin::ModelLookups
