#include "pipeline/LPCompiler.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "shared/LPConstants.h"
#include "indexing/HRXEvents.h"
#include "indexing/ImportLinker.h"
#include "indexing/ItemValidation.h"
#include "model/Entities.h"
#include "model/LPModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectConfigFile.h"
#include "platform/AtomicFile.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> ignoredSuffixes = {".tmp", ".png.bak"};
constexpr std::array<std::string_view, 6> ignoredComponents = {".sass-cache", ".DS_Store", ".pelorin-cache",
                                                                 ".git",        ".svn",      ".hg"};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Paths inside version-control and cache folders, logs and source-map
// references: their events are never acted on.
bool isIgnoredPath(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view component = path.substr(start, slash - start);
        if (std::find(ignoredComponents.begin(), ignoredComponents.end(), component) != ignoredComponents.end())
            return true;
        if (!component.empty()) last = component;
        start = slash + 1;
    }
    return equalsIgnoringASCIICase(last, "debug.log") || last.find("-pn-source-map-reference") != std::string_view::npos;
}

bool isConfigurationFileName(std::string_view name) {
    return equalsIgnoringASCIICase(name, "config.pelorin3") || equalsIgnoringASCIICase(name, ".config.pelorin3");
}

bool has(std::uint64_t flags, std::uint64_t bits) { return (flags & bits) == bits; }

LPFile* asFile(LPFilesystemItem* item) {
    return item && item->isKindOf(LPFile::entityName()) ? static_cast<LPFile*>(item) : nullptr;
}

void addFilesBelow(LPFolder* folder, std::vector<LPFile*>& files) {
    for (LPFilesystemItem* child : folder->childItems()) {
        if (LPFile* file = asFile(child)) {
            files.push_back(file);
        } else if (child && child->isKindOf(LPFolder::entityName())) {
            auto* sub = static_cast<LPFolder*>(child);
            if (sub->shouldIndex().value_or(false)) addFilesBelow(sub, files);
        }
    }
}

}  // namespace

LPCompiler::LPCompiler(LPModelController& modelController) : LPCompiler(modelController, Options{}) {}

LPCompiler::LPCompiler(LPModelController& modelController, Options options)
    : modelController_(modelController),
      options_(std::move(options)),
      pathWatcher_(std::make_unique<HRXEvents>()),
      alive_(std::make_shared<LPCompiler*>(this)) {
    pathWatcher_->setNotificationLatency(options_.notificationLatency);
    pathWatcher_->setDelegate(this);
    busyObservation_ = modelController_.busy().subscribe([this](bool, bool busy) {
        if (!busy) processBusyQueue();
    });
}

LPCompiler::~LPCompiler() {
    *alive_ = nullptr;
    pathWatcher_->setDelegate(nullptr);
    pathWatcher_->stopWatchingAllPathsAndClearArray(true);
}

void LPCompiler::console(const std::string& line) const {
    if (options_.console)
        options_.console(line);
    else
        std::cerr << line << std::endl;
}

// ---------------------------------------------------------------- watching

void LPCompiler::watchFolder(const std::string& path) {
    auto bridge = modelController_.appBridge();
    LPProject* building = bridge ? bridge->projectCurrentlyBuilding() : nullptr;
    LPProjectRootFolder* root = building ? building->rootFolder() : nullptr;
    if (root && root->inputFullPath() == path) {
        console("Cannot watch path \"" + path + "\" because that project is currently being built.");
        return;
    }
    pathWatcher_->startWatchingPaths({path});
    clearSkipPathsInside({path});
}

void LPCompiler::stopWatchingFolder(const std::optional<std::string>& path) {
    if (path) stopWatchingFolders({*path});
}

void LPCompiler::stopWatchingFolders(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    pathWatcher_->stopWatchingPaths(paths);
    clearSkipPathsInside(paths);
}

void LPCompiler::clearSkipPathsInside(const std::vector<std::string>& folders) {
    for (auto it = proximateSkipPaths_.begin(); it != proximateSkipPaths_.end();) {
        const bool inside = std::any_of(folders.begin(), folders.end(),
                                        [&](const std::string& folder) { return isPathAChildOfPath(*it, folder); });
        it = inside ? proximateSkipPaths_.erase(it) : std::next(it);
    }
}

void LPCompiler::skipNextChange(const std::optional<std::string>& path) {
    if (!path) return;
    // A configuration file the application has just written: its content
    // becomes the known content, so the write itself is passed over by its
    // digest and an edit by hand that follows, however soon, is noticed.
    if (isConfigurationFileName(lastPathComponent(*path))) {
        if (std::optional<std::string> digest = sha256HexOfFile(*path, ProjectConfigFile::maxFileSize)) {
            configFileHashes_[*path] = *digest;
            return;
        }
        configFileHashes_.erase(*path);
    }
    proximateSkipPaths_.insert(*path);
}

void LPCompiler::skipNextChange(const std::string& path, const std::string& contentDigest) {
    if (!isConfigurationFileName(lastPathComponent(path))) return skipNextChange(std::optional<std::string>(path));
    configFileHashes_[path] = contentDigest;
}

// ---------------------------------------------------------------- one batch

void LPCompiler::noticeConfigurationFile(const std::string& path) {
    std::optional<std::string> digest = sha256HexOfFile(path, ProjectConfigFile::maxFileSize);
    if (digest) {
        auto known = configFileHashes_.find(path);
        if (known != configFileHashes_.end() && known->second == *digest) return;
        configFileHashes_[path] = *digest;
    }
    modelController_.noticedProjectSettingsFileChanged(path);
}

void LPCompiler::pathWatcherNoticedEvents(HRXEvents&, const std::vector<HRXEvent>& events) {
    if (pathWatcherIsPaused_) return;
    ObjectContext* main = modelController_.mainMOC();
    std::vector<LPFile*> changed;
    std::set<std::string> handled;
    auto collect = [&](LPFile* file) {
        if (std::find(changed.begin(), changed.end(), file) == changed.end()) changed.push_back(file);
    };

    for (const HRXEvent& event : events) {
        const std::string& path = event.eventPath;
        const std::uint64_t flags = event.eventFlags;
        if (handled.count(path) || recentlyHandledPaths_.count(path)) continue;
        if (std::any_of(ignoredSuffixes.begin(), ignoredSuffixes.end(),
                        [&](std::string_view suffix) { return endsWith(path, suffix); }))
            continue;
        // Our own temporary files (a configuration file being written).
        if (AtomicFile::isTemporaryFileName(lastPathComponent(path))) continue;
        if (proximateSkipPaths_.count(path)) {
            // A configuration file we removed (its content could not be
            // taken as known): skipped once, so that one made by hand later
            // is noticed.
            if (isConfigurationFileName(lastPathComponent(path))) {
                proximateSkipPaths_.erase(path);
                configFileHashes_.erase(path);
            }
            continue;
        }
        if (activeOutputPaths_.count(path)) {
            if (LPFile* file = asFile(ModelLookups::projectContaining(path, false, main).item)) {
                collect(file);
                handled.insert(path);
            }
            continue;
        }
        if (isIgnoredPath(path)) continue;
        if (isConfigurationFileName(lastPathComponent(path))) {
            noticeConfigurationFile(path);
            continue;
        }
        if (!main) continue;

        const ModelLookups::Containing found = ModelLookups::projectContaining(path, true, main);
        LPFilesystemItem* item = found.item;
        std::error_code ec;
        if (flags & HRXEventFlagItemRemoved) {
            if (item) removeFromModel(item);
        } else if (flags & (HRXEventFlagRootChanged | HRXEventFlagMustScanSubDirs)) {
            // Changes below the path were lost (the kernel's queue overflowed,
            // or a folder could not be watched): bring the project up to date
            // the way a changed root is.
            modelController_.refreshProjectContainingPath(path);
            handled.insert(path);
        } else if ((flags & HRXEventFlagItemRenamed) && (flags & (HRXEventFlagItemIsFile | HRXEventFlagItemIsDir))) {
            if (item) {
                const bool shadow = item->isShadowItem().value_or(false);
                std::optional<std::string> resolved = FilesystemIndexer::resolveBookmark(item);
                if (!resolved) {
                    console("File-Watcher failed to resolve bookmark data for item at last-known path: " +
                            item->inputFullPath().value_or("Unknown"));
                    // Nowhere to be found: it left the watched folders.
                    if (!shadow) itemLeftItsProject(item, path);
                    continue;
                }
                if (*resolved == path) {
                    if (LPFile* file = asFile(item)) collect(file);
                } else if (shadow || isIndexedPlaceInProject(*resolved, item->parentProject())) {
                    modelController_.updateEntityForRenamedFilesystemItem(item);
                } else {
                    // Moved out of its project, or into a folder the
                    // project skips: the item goes (the project that
                    // received it, if any, hears of the arrival itself).
                    itemLeftItsProject(item, path);
                }
                handled.insert(path);
                handled.insert(*resolved);
            } else if (found.project && !ModelLookups::skippedFolder(path, found.project, main) &&
                       fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
                modelController_.refreshProjectsOrFrameworks({found.project});
            }
        } else if (flags & HRXEventFlagItemCreated) {
            if (item) {
                if (LPFile* file = asFile(item)) {
                    collect(file);
                    handled.insert(path);
                }
            } else if (found.project && !ModelLookups::skippedFolder(path, found.project, main)) {
                modelController_.refreshProjectsOrFrameworks({found.project});
            }
        } else if (has(flags, HRXEventFlagItemIsFile | HRXEventFlagItemModified)) {
            if (LPFile* file = asFile(item)) {
                collect(file);
                handled.insert(path);
            }
        }
    }

    if (!changed.empty()) changeNoticedInFiles(changed);
    if (handled.empty()) return;
    recentlyHandledPaths_.insert(handled.begin(), handled.end());
    std::weak_ptr<LPCompiler*> alive = alive_;
    MainLoop::after(recentlyHandledInterval, [alive, handled] {
        auto self = alive.lock();
        if (!self || !*self) return;
        for (const std::string& path : handled) (*self)->recentlyHandledPaths_.erase(path);
    });
}

// ---------------------------------------------------------------- changed files

void LPCompiler::autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) {
    std::vector<LPFile*> files;
    for (LPFilesystemItem* item : items) {
        if (LPFile* file = asFile(item)) {
            files.push_back(file);
        } else if (item && item->isKindOf(LPFolder::entityName())) {
            auto* folder = static_cast<LPFolder*>(item);
            if (folder->shouldIndex().value_or(false)) addFilesBelow(folder, files);
        }
    }
    changeNoticedInFiles(files);
}

void LPCompiler::noticeChangeInFiles(const std::vector<LPFile*>& files) { changeNoticedInFiles(files); }

void LPCompiler::changeNoticedInFiles(const std::vector<LPFile*>& files) {
    std::vector<LPFile*> kept;
    for (LPFile* file : files)
        if (file && !file->isDeleted() && file->context() && file->parentProject()) kept.push_back(file);
    if (kept.empty()) return;
    if (modelController_.isBusy()) {
        for (LPFile* file : kept) busyQueue_.insert(file->objectID());
        return;
    }
    // Every saved file has its imports relinked now, whether it is built
    // or not: what it newly imports takes the action of an imported file at
    // once (a build relinks once more when it starts).
    for (LPFile* file : kept) {
        if (shouldManageImportsForFileOfType(file->fileType().value_or(LPFileType{1} << 59)))
            ImportLinker::linkImportsBeforeCompiling(file);
    }
}

bool LPCompiler::isIndexedPlaceInProject(const std::string& path, LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || !isPathAChildOfPath(path, *rootPath) || isIgnoredPath(path)) return false;
    return !ModelLookups::skippedFolder(path, project, modelController_.mainMOC());
}

void LPCompiler::itemLeftItsProject(LPFilesystemItem* item, const std::string& path) {
    LPProject* project = item->parentProject();
    removeFromModel(item);
    // Something else took its name meanwhile: the project learns what.
    std::error_code ec;
    if (project && !project->isDeleted() && fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        modelController_.refreshProjectsOrFrameworks({project});
}

void LPCompiler::removeFromModel(LPFilesystemItem* item) {
    // A batch of the model controller may be changing these items in its
    // work context: the removal waits for it, so that neither side's
    // changes are lost to the other's.
    if (modelController_.isBusy()) {
        pendingRemovals_.insert(item->objectID());
        return;
    }
    modelController_.removeFilesystemItems({item});
}

void LPCompiler::processPendingRemovals() {
    if (pendingRemovals_.empty()) return;
    ObjectContext* main = modelController_.mainMOC();
    std::set<ObjectID> queued;
    queued.swap(pendingRemovals_);
    if (!main) return;
    std::vector<LPFilesystemItem*> items;
    std::error_code ec;
    for (ObjectID id : queued) {
        auto* item = main->objectWithID<LPFilesystemItem>(id);
        if (!item || item->isDeleted() || !item->context()) continue;
        // What the batch found on disk again (at its old or a new path)
        // stays.
        std::optional<std::string> path = item->inputFullPath();
        if (path && fs::symlink_status(*path, ec).type() != fs::file_type::not_found) continue;
        items.push_back(item);
    }
    if (!items.empty()) modelController_.removeFilesystemItems(items);
}

void LPCompiler::processBusyQueue() {
    processPendingRemovals();
    if (busyQueue_.empty()) return;
    ObjectContext* main = modelController_.mainMOC();
    std::set<ObjectID> queued;
    queued.swap(busyQueue_);
    if (!main) return;
    std::vector<LPFile*> files;
    for (ObjectID id : queued)
        if (LPFile* file = main->objectWithID<LPFile>(id)) files.push_back(file);
    changeNoticedInFiles(files);
}

}  // namespace pelorin
