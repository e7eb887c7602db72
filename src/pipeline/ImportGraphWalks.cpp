#include "pipeline/ImportGraphWalks.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "model/Entities.h"
#include "model/LPModelController.h"
#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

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

bool contains(const std::vector<LPImportLink*>& stack, const LPImportLink* link) {
    return std::find(stack.begin(), stack.end(), link) != stack.end();
}

struct UpwardWalk {
    std::vector<LPFile*> files;
    std::set<LPFile*> seenFiles;
    std::set<const LPImportLink*> walked;
    std::vector<LPImportLink*> stack;
    std::vector<std::string> loops;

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

    void step(LPFile* file) {
        for (LPImportLink* link : file->importedBy()) {
            if (!link) continue;
            if (contains(stack, link)) {
                describeLoop();
                continue;
            }
            if (!walked.insert(link).second) continue;
            stack.push_back(link);
            LPFile* base = link->baseFile();
            if (base) {
                LPProject* project = base->parentProject();
                const bool framework = project && project->isKindOf(LPFramework::entityName());
                if (base->outputAction().value_or(0) != 1 && !framework && seenFiles.insert(base).second)
                    files.push_back(base);
                if (!base->importedBy().empty()) step(base);
            }
            stack.pop_back();
        }
    }
};

struct DownwardWalk {
    std::vector<LPImportLink*> stack;

    static std::string abbreviated(const LPFile* file) {
        return file ? file->inputAbbreviatedPath().value_or("Unknown File") : "Unknown File";
    }

    [[noreturn]] void loop() const {
        std::string text = "There is an infinite import loop involving this file:\n";
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const LPImportLink* l = *it;
            text += "\"" + abbreviated(l->baseFile()) + "\" " + verbOf(l, true) + " \"" +
                    abbreviated(l->linkedFile()) + "\"";
        }
        throw ImportWalkError(text);
    }

    static std::size_t positionOf(const std::vector<ConcatenationLink>& chain, const LPFile* file) {
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (chain[i].file == file) return i;
        throw ImportWalkError(
            "Unable to form the chain of files to concatenate because the startFile's index was not found. "
            "Refresh "
            "the project and try again.");
    }

    void step(LPFile* file, std::vector<ConcatenationLink>& chain) {
        chain.push_back({file, true});
        for (LPImportLink* link : file->imports()) {
            if (!link) continue;
            const std::int64_t type = link->type().value_or(2);
            LPFile* linked = link->linkedFile();
            if (!linked) {
                throw ImportWalkError("The file \"" + abbreviated(link->baseFile()) + "\" attempts to " +
                                      verbOf(link, false) + " a file that cannot be found: \"" +
                                      link->rawImportPathInBaseFile().value_or("Unknown File") + "\"");
            }
            if (contains(stack, link)) loop();
            stack.push_back(link);
            std::vector<ConcatenationLink> sub;
            if (!linked->imports().empty()) {
                step(linked, sub);
                if (!link->followForSyntaxChecking().value_or(true))
                    for (ConcatenationLink& c : sub) c.shouldPresentSyntaxErrors = false;
            } else {
                sub.push_back({linked, link->followForSyntaxChecking().value_or(true)});
            }
            if (type == 0) {
                const std::size_t at = positionOf(chain, file);
                chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), sub.begin(), sub.end());
            } else if (type == 1) {
                chain.insert(chain.end(), sub.begin(), sub.end());
            }
            stack.pop_back();
        }
    }
};

}  // namespace

ImportGraphWalks::Importers ImportGraphWalks::filesThatImport(LPFile* file) {
    UpwardWalk walk;
    if (file) walk.step(file);
    return {std::move(walk.files), std::move(walk.loops)};
}

std::vector<LPFile*> ImportGraphWalks::filesAffectedByUnlinkedFile(LPFile* file,
                                                                   LPModelController& modelController) {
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
    std::vector<ConcatenationLink> chain;
    if (!start) return chain;
    DownwardWalk walk;
    walk.step(start, chain);
    return chain;
}

std::optional<std::string> ImportGraphWalks::nonRegularFileInImports(LPFile* file) {
    std::set<LPFile*> seen;
    std::vector<LPFile*> pending;
    if (file) pending.push_back(file);
    while (!pending.empty()) {
        LPFile* next = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second) continue;
        if (std::optional<std::string> path = next->inputFullPath()) {
            // Followed through a link, as the tools open it.
            struct stat st {};
            if (::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return path;
        }
        for (LPImportLink* link : next->imports())
            if (LPFile* linked = link ? link->linkedFile() : nullptr) pending.push_back(linked);
    }
    return std::nullopt;
}

std::vector<std::string> ImportGraphWalks::activeFrameworkPaths(LPProject* project) {
    std::vector<std::string> paths;
    if (!project) return paths;
    for (LPProjectFrameworkLink* link : project->frameworkLinks()) {
        if (!link || !link->enabled().value_or(true)) continue;
        LPFramework* framework = link->framework();
        LPProjectRootFolder* root = framework ? framework->rootFolder() : nullptr;
        if (std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt)
            paths.push_back(*path);
    }
    return paths;
}

}  // namespace pelorin
