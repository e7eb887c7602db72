/*
 * Warns when a file starting to build writes a path that another source of its project writes too.
 * An index from output path to source ids is gathered once per task group and project. reportsFor
 * finds candidates in it, then asks each one again what it writes now, since settings may change
 * after the index was gathered. The same entry remembers the paths already reported, and a later
 * call drops it once the group has finished or gone.
 */
#include "pipeline/SharedOutputReports.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "indexing/OutputClaims.h"
#include "log/AppMessageEntry.h"
#include "log/LPCompilerResultType.h"
#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

std::string shown(const LPFilesystemItem& item) {
    return item.inputAbbreviatedPath().value_or(item.inputFilename().value_or("Unknown File"));
}

// Three names a, b and c give "a", "b" and "c"; an empty list gives an empty text.
std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += "\"" + names[i] + "\"";
    }
    return text;
}

}  // namespace

// The reference returned points into claims_, so it holds only until the next call, which may
// erase or add entries.
SharedOutputReports::GroupClaims& SharedOutputReports::claimsFor(const BuildTaskGroup& group, LPProject& project) {
    std::erase_if(claims_, [](const GroupClaims& c) {
        std::shared_ptr<const BuildTaskGroup> g = c.group.lock();
        return !g || g->hasFinished();
    });
    for (GroupClaims& c : claims_)
        if (c.group.lock().get() == &group && c.project == project.objectID()) return c;
    // Read once per group: a whole build asks for every file of the project.
    GroupClaims& made = claims_.emplace_back();
    // The group must be owned by a shared_ptr: otherwise this pointer is empty and the next call
    // drops the entry.
    made.group = group.weak_from_this();
    made.project = project.objectID();
    // Ids are kept rather than pointers, so a file removed during the build is not reached through
    // a stale pointer.
    for (LPFilesystemItem* item : project.memberItems())
        if (auto* file = dynamic_cast<LPFile*>(item))
            for (std::string& path : OutputClaims::writtenPaths(*file))
                made.sources[std::move(path)].push_back(item->objectID());
    made.copiedFolders = OutputClaims::copiedFolders(project);
    LPProjectRootFolder* root = project.rootFolder();
    made.projectRoot = root ? root->inputFullPath().value_or("") : "";
    return made;
}

std::vector<std::shared_ptr<AppMessageEntry>> SharedOutputReports::reportsFor(const BuildTaskGroup& group,
                                                                              LPFile& file) {
    std::vector<std::shared_ptr<AppMessageEntry>> reports;
    LPProject* project = file.parentProject();
    ObjectContext* context = file.context();
    const std::vector<std::string> paths = OutputClaims::writtenPaths(file);
    if (!project || !context || paths.empty()) return reports;
    GroupClaims& claims = claimsFor(group, *project);
    // What else writes each of its paths now, by path.
    std::vector<std::pair<std::string, std::vector<std::string>>> clashes;
    for (const std::string& path : paths) {
        if (claims.reported.count(path)) continue;
        std::vector<std::string> others;
        if (auto found = claims.sources.find(path); found != claims.sources.end())
            for (std::int64_t id : found->second) {
                LPFile* other = id == file.objectID() ? nullptr : context->objectWithID<LPFile>(id);
                if (!other) continue;
                const std::vector<std::string> written = OutputClaims::writtenPaths(*other);
                if (std::find(written.begin(), written.end(), path) != written.end())
                    others.push_back(shown(*other));
            }
        if (std::optional<std::string> copied =
                OutputClaims::copiedSourceAt(claims.copiedFolders, path, claims.projectRoot))
            others.push_back(*copied);
        if (others.empty()) continue;
        // One name can come both from a source and from a copied folder. Sorting brings such
        // duplicates together and gives the lists one order, which the comparison below relies on.
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        // A map that clashes with the same files as its output: the
        // output's report says it.
        if (!clashes.empty() && clashes.front().first == paths.front() && path == paths.front() + ".map" &&
            clashes.front().second == others) {
            // Marked although no entry is made, so another file of the group that writes this map
            // stays silent about it too.
            claims.reported.insert(path);
            continue;
        }
        clashes.emplace_back(path, std::move(others));
    }
    for (auto& [path, others] : clashes) {
        claims.reported.insert(path);
        // others is not empty here, so there are at least two names, the starting file first.
        std::vector<std::string> names{shown(file)};
        names.insert(names.end(), others.begin(), others.end());
        // With the root /p, a map at /p/css/a.css.map is titled /css/a.css.map, its leading slash
        // kept; a path outside the root stays whole.
        std::string outputShown = path;
        if (path == paths.front())
            outputShown = file.outputAbbreviatedPath().value_or(path);
        else if (path.rfind(claims.projectRoot + "/", 0) == 0 && !claims.projectRoot.empty())
            outputShown = path.substr(claims.projectRoot.size());
        const bool two = names.size() == 2;
        auto entry = AppMessageEntry::resultWithTitle(
            outputShown,
            quotedList(names) + (two ? " both write " : " all write ") + "\"" + path +
                "\". Each build of one " + "replaces what " + (two ? "the other" : "another") +
                " wrote: give each file an output of its own.",
            project->displayValue().value_or("Unknown Project"));
        entry->setResultType(LPCompilerResultType::warning);
        reports.push_back(std::move(entry));
    }
    return reports;
}

}  // namespace pelorin
