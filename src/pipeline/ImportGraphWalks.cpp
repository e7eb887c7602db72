/*
 * Follows import links between the files of a project in both directions without recursion. Going
 * up, it gathers the files to rebuild and records loops as text while carrying on; going down, it
 * builds the concatenation order and throws at the first loop, missing file or file outside the
 * readable folders. Both walks keep the links followed so far in a stack with a matching set, and
 * recognise a loop when a link turns up that is still on that stack. The remaining functions
 * collect what a file imports and which folders it may read from, and map configuration files to
 * the stylesheets they affect.
 */
#include "pipeline/ImportGraphWalks.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "model/Entities.h"
#include "model/ModelController.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"

namespace pelorin {

namespace {

// A link without a type is treated as type 2, a plain import, the same default that placing a
// chain uses.
const char* verbOf(const LPImportLink* link, bool presentTense) {
    switch (link->type().value_or(2)) {
        case 0:
            return presentTense ? "prepends" : "prepend";
        case 1:
            return presentTense ? "appends" : "append";
        default:
            return presentTense ? "imports" : "import";
    }
}

// Both walks keep their own stack of frames instead of recursing, so that a
// chain of imports of any length cannot exhaust the thread's stack.
struct UpwardWalk {
    std::vector<LPFile*> files;
    // Keeps a file that is reached through several links from being listed twice.
    std::set<LPFile*> seenFiles;
    // Links already followed once. This bounds the work when many paths lead to the same
    // importers, as each link is expanded a single time.
    std::set<const LPImportLink*> walked;
    std::vector<LPImportLink*> stack;  // the links followed to reach the current file
    // The same links as `stack`, for quick lookup; the two must be changed together or loops are
    // missed or reported falsely.
    std::set<const LPImportLink*> onStack;
    std::vector<std::string> loops;

    // Lists every link from the start file on, so links that merely lead into the loop appear too.
    // If a and b import each other and the walk starts at a, the text says that b imports a, then
    // that a imports b.
    void describeLoop() {
        std::string text = "Infinite import loop:\n";
        for (const LPImportLink* l : stack) {
            const LPFile* base = l->baseFile();
            const LPFile* linked = l->linkedFile();
            text += "\"" +
                    (base ? base->inputFilename().value_or("Unknown Base File") : "Unknown Base File") +
                    "\" " + verbOf(l, true) + " \"" +
                    (linked ? linked->inputFilename().value_or("Unknown Imported File")
                            : "Unknown Imported File") +
                    "\"\n";
        }
        loops.push_back(std::move(text));
    }

    // Each frame is a file's importing links and the next one to follow;
    // every frame but the first was reached through the link on top of
    // `stack` at the time it was pushed.
    struct Frame {
        std::vector<LPImportLink*> links;
        std::size_t next = 0;
    };

    // At the top of the loop there is one frame more than there are links on `stack`, because the
    // start file was reached through none. The start file is not marked as seen, so in a loop it
    // can appear among its own importers.
    void walk(LPFile* file) {
        std::vector<Frame> frames;
        frames.push_back({file->importedBy().toVector(), 0});
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next == frame.links.size()) {
                frames.pop_back();
                // The link that led to the finished file leaves the stack with its frame; the
                // first frame has no such link to remove.
                if (!frames.empty()) {
                    onStack.erase(stack.back());
                    stack.pop_back();
                }
                continue;
            }
            LPImportLink* link = frame.links[frame.next++];
            if (!link) continue;
            // Must come before the `walked` test: a link on the stack has been walked already, so
            // the other order would skip it silently and report no loop.
            if (onStack.contains(link)) {
                describeLoop();
                continue;
            }
            if (!walked.insert(link).second) continue;
            stack.push_back(link);
            onStack.insert(link);
            LPFile* base = link->baseFile();
            if (base) {
                LPProject* project = base->parentProject();
                const bool framework = project && project->isKindOf(LPFramework::entityName());
                // An ignored or framework file is left out of the result, but its own importers
                // are still followed: if c imports an ignored b that imports a, a change to a
                // still lists c.
                if (base->outputActionOr(OutputAction::process) != OutputAction::ignore && !framework &&
                    seenFiles.insert(base).second)
                    files.push_back(base);
                if (!base->importedBy().empty()) {
                    frames.push_back({base->importedBy().toVector(), 0});  // `frame` is not used after this
                    continue;
                }
            }
            // Reached when the link has no base file or nothing imports that file: no frame was
            // pushed, so the link is taken off here.
            onStack.erase(link);
            stack.pop_back();
        }
    }
};

struct DownwardWalk {
    std::vector<LPImportLink*> stack;  // the links followed to reach the current file
    std::set<const LPImportLink*> onStack;
    // The folders whose files may be joined: the project's and its enabled
    // frameworks'.
    std::vector<std::string> readableFolders;

    static std::string abbreviated(const LPFile* file) {
        return file ? file->inputAbbreviatedPath().value_or("Unknown File") : "Unknown File";
    }

    // Goes from the deepest link back to the start file, the reverse of the upward walk's order.
    [[noreturn]] void loop() const {
        std::string text = "There is an infinite import loop involving this file:\n";
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const LPImportLink* l = *it;
            text += "\"" + abbreviated(l->baseFile()) + "\" " + verbOf(l, true) + " \"" +
                    abbreviated(l->linkedFile()) + "\"";
        }
        throw ImportWalkError(text);
    }

    // A file outside the project and its frameworks (by "..", or through a
    // link that leads out) is never joined into an output.
    void refuseIfOutside(const LPImportLink* link, const LPFile* linked) const {
        const std::optional<std::string> path = linked->inputFullPath();
        if (path && std::any_of(readableFolders.begin(), readableFolders.end(),
                                [&](const std::string& folder) { return liesInRealFolder(*path, folder); }))
            return;
        std::string at;
        if (path) {
            at = " (at \"" + *path + "\"";
            if (const std::string real = resolveSymlinksInPath(*path); real != standardizePath(*path))
                at += ", which leads to \"" + real + "\"";
            at += ")";
        }
        throw ImportWalkError("The file \"" + abbreviated(link->baseFile()) + "\" attempts to " +
                              verbOf(link, false) +
                              " a file that lies outside the project and its frameworks: \"" +
                              link->rawImportPathInBaseFile().value_or("Unknown File") + "\"" + at +
                              ". Pelorin joins no file from outside them.");
    }

    static std::size_t positionOf(const std::vector<ConcatenationLink>& chain, const LPFile* file) {
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (chain[i].file == file) return i;
        throw ImportWalkError(
            "Unable to form the chain of files to concatenate because the startFile's index was not found. "
            "Refresh "
            "the project and try again.");
    }

    // A file whose links are being followed: its own chain so far, and the
    // link it was reached through (none for the start file).
    struct Frame {
        LPFile* file;
        LPImportLink* reachedThrough;
        std::vector<LPImportLink*> links;
        std::size_t next = 0;
        // Starts with the file itself, which gives prepends a position to be inserted before.
        std::vector<ConcatenationLink> chain;
    };

    // Puts the chain of a linked file into its importer's chain, before the
    // importer for a prepend, at the end for an append.
    static void place(Frame& importer, const LPImportLink* link, std::vector<ConcatenationLink> sub) {
        const std::int64_t type = link->type().value_or(2);
        if (type == 0) {
            const std::size_t at = positionOf(importer.chain, importer.file);
            importer.chain.insert(importer.chain.begin() + static_cast<std::ptrdiff_t>(at), sub.begin(), sub.end());
        } else if (type == 1) {
            importer.chain.insert(importer.chain.end(), sub.begin(), sub.end());
        }
    }

    // There is no set of finished links here, so a file reached along two paths is joined twice:
    // if s appends a and b, and both append c, the result is s a c b c.
    std::vector<ConcatenationLink> walk(LPFile* start) {
        std::vector<Frame> frames;
        frames.push_back({start, nullptr, start->imports().toVector(), 0, {{start, true}}});
        while (true) {
            Frame& frame = frames.back();
            if (frame.next == frame.links.size()) {
                // Moved out first, since pop_back destroys the frame that `frame` refers to.
                Frame done = std::move(frame);
                frames.pop_back();
                if (frames.empty()) return std::move(done.chain);
                LPImportLink* link = done.reachedThrough;
                // Covers everything the linked file brought along, not just that file. The flag is
                // only ever cleared, so an outer link cannot turn syntax errors back on for a file
                // that an inner link silenced.
                if (!link->followForSyntaxChecking().value_or(true))
                    for (ConcatenationLink& c : done.chain) c.shouldPresentSyntaxErrors = false;
                place(frames.back(), link, std::move(done.chain));
                onStack.erase(link);
                stack.pop_back();
                continue;
            }
            LPImportLink* link = frame.links[frame.next++];
            if (!link) continue;
            LPFile* linked = link->linkedFile();
            if (!linked) {
                throw ImportWalkError("The file \"" + abbreviated(link->baseFile()) + "\" attempts to " +
                                      verbOf(link, false) + " a file that cannot be found: \"" +
                                      link->rawImportPathInBaseFile().value_or("Unknown File") + "\"");
            }
            refuseIfOutside(link, linked);
            // The repeated link is not pushed again, as the stack already holds it.
            if (onStack.contains(link)) loop();
            stack.push_back(link);
            onStack.insert(link);
            if (!linked->imports().empty()) {
                frames.push_back({linked, link, linked->imports().toVector(), 0, {{linked, true}}});
                continue;  // `frame` is not used after this
            }
            // A file without imports needs no frame; its chain is itself alone, with the flag
            // taken straight from the link.
            place(frame, link, {{linked, link->followForSyntaxChecking().value_or(true)}});
            onStack.erase(link);
            stack.pop_back();
        }
    }
};

}  // namespace

ImportGraphWalks::Importers ImportGraphWalks::filesThatImport(LPFile* file) {
    UpwardWalk walk;
    if (file) walk.walk(file);
    return {std::move(walk.files), std::move(walk.loops)};
}

// Names are compared without regard to ASCII case, so "Tailwind.Config.js" matches. Without a name
// or a project the answer is empty.
std::vector<LPFile*> ImportGraphWalks::filesAffectedByUnlinkedFile(LPFile* file,
                                                                   ModelController& modelController) {
    if (!file) return {};
    std::optional<std::string> name = file->inputFilename();
    LPProject* project = file->parentProject();
    if (!name || !project) return {};
    const std::string lower = asciiLowercased(*name);
    if (lower == "tailwind.config.js") return modelController.allActiveCSSFilesThatImportTailwind(project);
    if (lower == "postcss.config.js" || lower == "postcss.config.mjs")
        return modelController.allActiveStylesheetFiles(project);
    return {};
}

std::vector<ConcatenationLink> ImportGraphWalks::orderedFilesForConcatenation(LPFile* start) {
    if (!start) return {};
    DownwardWalk walk;
    // Has to be set before the walk, which checks every linked file against it. The start file
    // itself is not checked.
    walk.readableFolders = readableFolders(start->parentProject());
    return walk.walk(start);
}

// A file can wait in `pending` several times and is dropped when it comes up again, which also
// ends loops without an error. The last import is visited first: a file importing a, then b, gives
// the file, b, a.
std::vector<const LPFile*> ImportGraphWalks::fileAndWhatItImports(const LPFile* file) {
    std::vector<const LPFile*> files;
    std::set<const LPFile*> seen;
    std::vector<const LPFile*> pending;
    if (file) pending.push_back(file);
    while (!pending.empty()) {
        const LPFile* next = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second) continue;
        files.push_back(next);
        for (LPImportLink* link : next->imports())
            if (LPFile* linked = link ? link->linkedFile() : nullptr) pending.push_back(linked);
    }
    return files;
}

std::optional<std::string> ImportGraphWalks::nonRegularFileInImports(LPFile* file) {
    for (const LPFile* each : fileAndWhatItImports(file)) {
        if (std::optional<std::string> path = each->inputFullPath()) {
            // Followed through a link, as the tools open it.
            struct stat st {};
            // A file that stat cannot reach is passed over, so a missing import is not reported
            // here.
            if (::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return path;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ImportGraphWalks::activeFrameworkPaths(LPProject* project) {
    std::vector<std::string> paths;
    if (!project) return paths;
    for (LPProjectFrameworkLink* link : project->frameworkLinks()) {
        // A link that does not say whether it is enabled counts as enabled.
        if (!link || !link->enabled().value_or(true)) continue;
        LPFramework* framework = link->framework();
        LPProjectRootFolder* root = framework ? framework->rootFolder() : nullptr;
        if (std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt)
            paths.push_back(*path);
    }
    return paths;
}

// Without a project the list is empty, and the concatenation walk then refuses every linked file.
std::vector<std::string> ImportGraphWalks::readableFolders(LPProject* project) {
    std::vector<std::string> folders = activeFrameworkPaths(project);
    if (LPProjectRootFolder* root = project ? project->rootFolder() : nullptr)
        if (std::optional<std::string> path = root->inputFullPath()) folders.push_back(*path);
    return folders;
}

}  // namespace pelorin
