/*
 * Finds out where project folders are now and compares them with a folder the user wants to add.
 * locate() and existingProjects() both go through resolveRoot(), but locate() may renew a stale
 * bookmark in the model while the listing changes nothing. The list from existingProjects() or
 * others() is what container(), projectsContained() and evaluateAdd() judge by path, without
 * touching the model. adopt() and markMissing() write the result of a search back to the project;
 * saving is left to the caller.
 */
#include "indexing/ProjectLocator.h"

#include <sys/stat.h>

#include "shared/LPConstants.h"
#include "indexing/FilesystemSnapshot.h"
#include "indexing/IndexingLog.h"
#include "indexing/ProjectIndexer.h"
#include "model/Bookmark.h"
#include "model/Entities.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"

namespace pelorin::ProjectLocator {

namespace {

// The root folder's bookmark, resolved (and refreshed in the item when
// `refreshStale`); none when it does not resolve.
std::optional<std::string> resolveRoot(LPProjectRootFolder* root, bool refreshStale, bool logFailure) {
    std::optional<Bytes> alias = root->alias();
    // A root without a bookmark gives none without a log line; a bookmark that fails to resolve is
    // logged when the caller asks for it.
    if (!alias) return std::nullopt;
    std::optional<ResolvedBookmark> r = resolveBookmarkData(*alias, nullptr);
    if (!r) {
        if (logFailure)
            indexingLog("Unable to resolve currentURL of project at last known path: " +
                        root->inputFullPath().value_or(""));
        return std::nullopt;
    }
    // A stale bookmark has still led to a folder, so the path is returned in any case. If no fresh
    // bookmark could be made, the old one is kept and the failure is just logged.
    if (r->stale && refreshStale) {
        if (!r->fresh.empty()) root->setAlias(r->fresh);
        else
            indexingLog("Unable to create new bookmark to replace stale bookmark for item at currentURL: " + r->path +
                        " Error: the folder could not be examined");
    }
    return r->path;
}

// A null project counts as no framework, since dynamic_cast of a null pointer gives null.
bool isFramework(LPProject* p) { return dynamic_cast<LPFramework*>(p) != nullptr; }

std::string quotedName(LPProject* p) { return p->displayValue().value_or(""); }

}  // namespace

// An empty Location means missing, whatever the cause: no root folder, a bookmark that does not
// resolve, something other than a folder at the place, or a folder in the trash. The model's path
// is not changed here; that takes a call to adopt() with the path found.
Location locate(LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    if (!root) return {};
    std::optional<std::string> path = resolveRoot(root, true, true);
    if (!path) return {};
    // Links are resolved first, so that the trash check sees the folder's real place and not that
    // of a link leading to it.
    std::string resolved = resolveSymlinksInPath(*path);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (isItemAtPathInTrash(resolved)) return {};
    return Location{resolved};
}

// Takes over the path that a search found. For "/work/site" the root's file name becomes "site",
// and so does the project's display name unless the user chose one; an unset flag counts as not
// chosen. Marking the root valid undoes markMissing(). The bookmark and the paths of the other
// items are left alone.
void adopt(const std::string& path, LPProject* project) {
    if (!project) return;
    std::string name = lastPathComponent(path);
    if (!project->displayValueWasSetByUser().value_or(false)) project->setDisplayValue(name);
    if (LPProjectRootFolder* root = project->rootFolder()) {
        root->setInputFullPath(path);
        root->setInputFilename(name);
        root->setValid(true);
    }
}

// The root folder survives because it holds the bookmark and last known path by which the project
// can be found again.
void markMissing(LPProject* project) {
    if (!project) return;
    ObjectContext* context = project->context();
    LPProjectRootFolder* root = project->rootFolder();
    if (context) {
        // Walks a vector taken beforehand, so the loop does not depend on the relation while its
        // items are being deleted. Items already deleted are skipped.
        for (LPFilesystemItem* item : project->memberItems().toVector())
            if (item && item != root && !item->isDeleted()) context->deleteObject(item);
    }
    if (root) root->setValid(false);
    if (context) context->processPendingChanges();
}

// Checks the recorded path without searching elsewhere: a folder that was moved gives false here
// even if locate() could still find it.
bool isInPlace(LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
    if (!path || path->empty()) return false;
    struct stat st {};
    // stat() follows symbolic links, so st describes the folder at the end of the path. The
    // comparison of device and inode below relies on that.
    if (::stat(path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::optional<Bytes> alias = root->alias();
    std::optional<Bookmark> bookmark = alias ? Bookmark::decode(*alias) : std::nullopt;
    // A bookmark that cannot be decoded is treated like an absent one: a folder at the path is
    // enough.
    if (!bookmark) return true;
    // The bookmark names the folder itself, the path may lead there through
    // a symbolic link.
    return bookmark->isAt(*path) || (static_cast<std::uint64_t>(st.st_dev) == bookmark->device &&
                                     static_cast<std::uint64_t>(st.st_ino) == bookmark->inode);
}

// Lists projects and frameworks with their folders. A project whose bookmark does not resolve is
// listed under its last known path, so a missing folder still counts when a new one is judged.
// Projects without a root folder or with no path at all are left out.
std::vector<LocatedProject> existingProjects(ObjectContext& context) {
    std::vector<LocatedProject> out;
    for (LPProject* project : ProjectIndexer::allProjectsAndFrameworks(context)) {
        LPProjectRootFolder* root = project->rootFolder();
        if (!root) continue;
        std::string path;
        // Neither refreshes nor logs, so listing leaves the model unchanged and stays quiet about
        // missing folders.
        if (std::optional<std::string> resolved = resolveRoot(root, false, false))
            path = resolveSymlinksInPath(*resolved);
        else
            path = root->inputFullPath().value_or("");
        if (!path.empty()) out.push_back({project, path});
    }
    return out;
}

// With a null project nothing is left out.
std::vector<LocatedProject> others(LPProject* besides, ObjectContext& context) {
    std::vector<LocatedProject> out;
    for (const LocatedProject& p : existingProjects(context))
        if (p.project != besides) out.push_back(p);
    return out;
}

// Returns the first match in list order, which need not be the nearest folder around the path.
LPProject* container(LPProject* project, const std::string& path, const std::vector<LocatedProject>& among) {
    for (const LocatedProject& p : among)
        if (p.project != project && isPathAChildOfPath(path, p.path)) return p.project;
    return nullptr;
}

std::vector<LPProject*> projectsContained(LPProject* project, const std::string& path,
                                          const std::vector<LocatedProject>& among) {
    std::vector<LPProject*> out;
    std::string standard = standardizePath(path);
    // An entry for the very same folder counts as contained too. That comparison uses standardized
    // paths, so two spellings of one path still match.
    for (const LocatedProject& p : among)
        if (p.project != project && (isPathAChildOfPath(p.path, path) || standardizePath(p.path) == standard))
            out.push_back(p.project);
    return out;
}

// Two questions choose the text: whether the surrounding folder is a framework, and whether a
// framework is being added. A null project gets the project wording with an empty name.
std::string detailsForFolderInside(LPProject* containing, bool addingFramework) {
    std::string name = containing ? quotedName(containing) : "";
    if (isFramework(containing)) {
        if (addingFramework)
            return "This folder is already part of the framework \"" + name +
                   ".\" To update the contents of a framework folder, click the refresh button.";
        return "This folder is part of the framework \"" + name +
               ".\" You may not add part of a framework folder as a project. To update the contents of the "
               "framework folder, click the refresh button.";
    }
    if (addingFramework)
        return "This folder is part of the project \"" + name + ".\" Framework folders must be separate from all projects.";
    return "This folder is already part of the project \"" + name +
           ".\" To update the list of files in this project, click the refresh button.";
}

AddOutcome evaluateAdd(const std::string& folderPath, bool asFramework, const std::vector<LocatedProject>& against) {
    std::string title = "Cannot Add \"" + lastPathComponent(folderPath) + "\" as a " +
                        (asFramework ? "Framework" : "Project");
    std::string standard = standardizePath(folderPath);
    std::vector<LPProject*> contained;
    // The first entry that is the same folder or lies around it decides at once. Entries inside
    // the folder are merely collected, because their meaning depends on their kind and a later
    // entry may still settle the matter.
    for (const LocatedProject& p : against) {
        if (standardizePath(p.path) == standard) {
            AddOutcome o;
            o.kind = AddOutcome::Kind::selectExisting;
            o.existing = p.project;
            return o;
        }
        if (isPathAChildOfPath(folderPath, p.path)) {
            AddOutcome o;
            o.kind = AddOutcome::Kind::refuse;
            o.message = title;
            o.details = detailsForFolderInside(p.project, asFramework);
            return o;
        }
        // Adding "/w/site" while "/w/site/lib" is known puts the latter here.
        if (isPathAChildOfPath(p.path, folderPath)) contained.push_back(p.project);
    }
    // Nesting is accepted between entries of one kind. The first contained entry of the other kind
    // refuses the folder and is the one named in the text.
    for (LPProject* p : contained) {
        if (isFramework(p) == asFramework) continue;
        AddOutcome o;
        o.kind = AddOutcome::Kind::refuse;
        o.message = title;
        if (!asFramework) {
            o.details = "This folder contains the framework \"" + quotedName(p) +
                        ".\" You may not add a project that contains a framework folder.";
            o.offeringHelp = true;
        } else {
            o.details = "This folder contains the project \"" + quotedName(p) +
                        "\". You may not add a framework that contains a project folder.";
        }
        return o;
    }
    AddOutcome o;
    // What is left in contained has the kind being added. Projects inside a new project need the
    // user's consent; frameworks inside a new framework leave the kind at add, and the caller
    // finds them in projects as those to replace.
    if (!contained.empty() && !asFramework) o.kind = AddOutcome::Kind::askBeforeReplacing;
    o.projects = contained;
    return o;
}

std::pair<std::string, std::string> nestedProjectWarning(const std::string& folderPath,
                                                         const std::vector<LPProject*>& replacing) {
    std::string name = lastPathComponent(folderPath);
    std::string details = "The following projects are subfolders of \"" + name + "\" and will be removed if you continue:";
    for (std::size_t i = 0; i < replacing.size(); ++i) {
        // The comma goes before each name but the first, so "a" and "b" end the text as: "a", "b".
        // A null entry appears as an empty pair of quotes.
        if (i) details += ",";
        details += " \"" + (replacing[i] ? quotedName(replacing[i]) : std::string()) + "\"";
    }
    return {"Add \"" + name + "\" as a Project?", details};
}

}  // namespace pelorin::ProjectLocator
