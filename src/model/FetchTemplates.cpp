/*
 * Answers a fixed set of named queries on the object context, each as a typed function and,
 * through run, by name. The typed functions fetch objects by entity or by one attribute's value,
 * or walk a project's members, and narrow the result in memory. run picks the function, fills in
 * its variables and widens the typed result to ManagedObject pointers again.
 */
#include "model/FetchTemplates.h"

namespace pelorin::FetchTemplates {

namespace {

// The entity is checked before the static_cast, which checks nothing itself; objects of another
// kind are left out of the result.
template <class T>
std::vector<T*> cast(const std::vector<ManagedObject*>& in) {
    std::vector<T*> out;
    out.reserve(in.size());
    for (ManagedObject* o : in)
        if (o->isKindOf(T::entityName())) out.push_back(static_cast<T*>(o));
    return out;
}

// Builds a new vector because a vector of derived pointers does not convert to one of base
// pointers, though each pointer does.
template <class T>
std::vector<ManagedObject*> up(const std::vector<T*>& in) {
    return {in.begin(), in.end()};
}

std::vector<LPGroup*> groupsOfType(ObjectContext& context, std::int64_t type) {
    std::vector<LPGroup*> out;
    for (LPGroup* g : allGroups(context))
        if (g->groupType() == type) out.push_back(g);
    return out;
}

}  // namespace

std::vector<LPFilesystemItem*> itemByInputFullPathIncludingShadows(ObjectContext& context,
                                                                   const std::string& path) {
    return cast<LPFilesystemItem>(
        context.fetchByValue(LPFilesystemItem::entityName(), "inputFullPath", path));
}

std::vector<LPFilesystemItem*> itemByInputFullPathExcludingShadows(ObjectContext& context,
                                                                   const std::string& path) {
    std::vector<LPFilesystemItem*> out;
    // An item whose shadow flag is unset counts as no shadow and is kept.
    for (LPFilesystemItem* i : itemByInputFullPathIncludingShadows(context, path))
        if (!i->isShadowItem().value_or(false)) out.push_back(i);
    return out;
}

std::vector<LPProject*> allProjectsAndFrameworks(ObjectContext& context) {
    return cast<LPProject>(context.fetchAll(LPProject::entityName()));
}

std::vector<LPProject*> projectByUUIDString(ObjectContext& context, const std::string& uuid) {
    return cast<LPProject>(context.fetchByValue(LPProject::entityName(), "uuid", uuid));
}

std::vector<LPFolder*> allSkippedFoldersInProject(ObjectContext& context, LPProject* project) {
    std::vector<LPFolder*> out;
    // No project, or one that belongs to another context, gives an empty list instead of objects
    // foreign to this context.
    if (!project || project->context() != &context) return out;
    // Walks the project's own members instead of fetching, and so has to leave out the deleted
    // ones itself.
    for (LPFilesystemItem* i : project->memberItems())
        if (i->isKindOf(LPFolder::entityName()) && !i->isDeleted()) {
            auto* f = static_cast<LPFolder*>(i);
            // Compared with false and not negated: a folder counts as skipped when the flag is set
            // to false, not when it is unset.
            if (f->shouldIndex() == false) out.push_back(f);
        }
    return out;
}

std::vector<LPGroup*> allGroups(ObjectContext& context) {
    return cast<LPGroup>(context.fetchAll(LPGroup::entityName()));
}

// Group type 0 marks the projects' group and 1, below, the frameworks' group. The result is a
// list, so a caller has to allow for none or several.
std::vector<LPGroup*> projectsGroup(ObjectContext& context) { return groupsOfType(context, 0); }

std::vector<LPGroup*> frameworksGroup(ObjectContext& context) { return groupsOfType(context, 1); }

std::vector<LPWebpPreset*> webpPresetByUUID(ObjectContext& context, const std::string& uuid) {
    return cast<LPWebpPreset>(context.fetchByValue(LPWebpPreset::entityName(), "uuidString", uuid));
}

// Variables go by the name each template uses for them: "PATH", "UUIDSTRING" or, for the WebP
// presets, "uuidString".
std::optional<std::vector<ManagedObject*>> run(ObjectContext& context, const std::string& name,
                                               const Variables& v) {
    // A variable that was not given reads as "", so the query still runs and looks for an empty
    // value.
    auto str = [&](const char* key) {
        auto it = v.strings.find(key);
        return it == v.strings.end() ? std::string() : it->second;
    };
    if (name == "FetchItemByInputFullPathIncludingShadows")
        return up(itemByInputFullPathIncludingShadows(context, str("PATH")));
    if (name == "FetchItemByInputFullPathExcludingShadows")
        return up(itemByInputFullPathExcludingShadows(context, str("PATH")));
    if (name == "FetchAllProjectsAndFrameworks") return up(allProjectsAndFrameworks(context));
    if (name == "FetchProjectByUUIDString") return up(projectByUUIDString(context, str("UUIDSTRING")));
    if (name == "FetchAllSkippedFoldersInProject") {
        // The variable can be any managed object; one that is no project is passed on as null,
        // which gives an empty list.
        LPProject* p = v.project && v.project->isKindOf(LPProject::entityName())
                           ? static_cast<LPProject*>(v.project)
                           : nullptr;
        return up(allSkippedFoldersInProject(context, p));
    }
    if (name == "FetchAllGroups") return up(allGroups(context));
    if (name == "FetchProjectsGroup") return up(projectsGroup(context));
    if (name == "FetchFrameworksGroup") return up(frameworksGroup(context));
    if (name == "FetchWebpPresetByUUID") return up(webpPresetByUUID(context, str("uuidString")));
    // An unknown name gives nullopt, which callers can tell from the empty list of a query that
    // found nothing.
    return std::nullopt;
}

}  // namespace pelorin::FetchTemplates
