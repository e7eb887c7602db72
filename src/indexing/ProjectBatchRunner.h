#pragma once
// The model controller's add and refresh batches, carried out with the
// indexer: judges each folder being added against the projects in the model
// (refuse, select, ask, replace), creates and indexes accepted folders one
// after the other in the controller's work context, settles where each
// refreshed project's folder now is (followed, missing, swallowed by
// another project) and re-indexes it, and hands every result back to the
// controller on the main thread.
//
// Install it with ModelController::setBatchRunner(); it keeps a plain
// reference to the controller, which owns it. Entry points run on the main
// thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelBatchRunner.h"

namespace pelorin {

class ModelController;
class LPProject;

class ProjectBatchRunner : public ModelBatchRunner, public std::enable_shared_from_this<ProjectBatchRunner> {
public:
    explicit ProjectBatchRunner(ModelController& controller);
    // Makes a runner and installs it on the controller.
    static std::shared_ptr<ProjectBatchRunner> install(ModelController& controller);

    void addNewProjects(const std::vector<std::string>& paths,
                        const std::optional<std::string>& notificationNameOnSuccess) override;
    void addNewFrameworks(const std::vector<std::string>& paths) override;
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) override;
    void refreshAllProjectsAndFrameworks(const void* sender) override;
    void refresh(const std::vector<LPProject*>& projects, const std::string& announcing) override;
    void rebuildCreatorLinks(const std::vector<LPProject*>& projects) override;
    std::optional<std::vector<std::string>> insertNewItems(LPProject* project, const std::string& path) override;
    bool readSettingsAhead(LPProject* project, std::function<void()> then) override;
    void forgetSettingsReadAhead() override;

    std::set<LPProject*> setOutputAction(OutputAction action, const std::vector<LPFilesystemItem*>& items,
                                         bool isUserCommand) override;
    void setOutputActionForEverythingUnder(OutputAction action, LPFolder* folder) override;
    std::set<LPProject*> setOutputFolder(const std::string& folderPath, const std::vector<LPFile*>& files,
                                         const std::optional<std::string>& filenamePattern) override;
    void setOutputFolderForFolder(const std::string& outputPath, LPFolder* folder) override;
    void applyAutoOutputAction(LPFile* file, const Value::Dictionary* override,
                               bool skipIfImportedAndIgnored) override;
    void applyAutoOutputPath(LPFilesystemItem* item, const Value::Dictionary* override) override;
    std::vector<std::string> setBuildFolder(bool active, LPProject* project) override;

    // Tests only: called on the indexing thread right after a refresh read
    // a project's configuration file, with its path.
    void setSettingsReadHookForTesting(std::function<void(const std::string& path)> hook) {
        settingsReadHook_ = std::move(hook);
    }

private:
    // Once the build folder is on: what lay in it leaves the project.
    static void leaveBuildFolderOut(LPProject* project);
    void add(const std::string& path, bool asFramework, const std::optional<std::string>& notificationName);
    void create(const std::string& path, bool asFramework, const std::optional<std::string>& notificationName);
    void dispatchRefresh(LPProject* project);
    // An insertion waiting for the search of the files that may import
    // what it took in.
    struct PendingSearch {
        std::int64_t projectID = 0;
        std::vector<std::string> words;
        LPFileType types = LPFileTypeNone;
        std::vector<std::string> inserted;
        std::vector<std::int64_t> found;
    };
    // Whether insertNewItems may take items into the project on its own now.
    bool canInsertAlone(LPProject* project) const;
    // A configuration file read off the main thread (defined with the
    // runner).
    struct SettingsRead;
    // What was read ahead for the project, while the file is still as it was
    // read; null otherwise.
    std::shared_ptr<const SettingsRead> settingsReadAheadFor(LPProject* project, const std::string& path) const;
    void queueImporterSearch();
    // Links again the files that name what came (from `from` on, a few
    // milliseconds per turn), then ends the insertions.
    void finishInsertions(ModelController& c, std::vector<PendingSearch> done,
                          std::vector<std::int64_t> naming, std::size_t from = 0);

    ModelController& controller_;
    std::function<void(const std::string&)> settingsReadHook_;
    // Insertions whose importers are still being looked for; the model is
    // busy while there are any.
    int insertionsUnderWay_ = 0;
    std::vector<PendingSearch> pendingSearches_;
    bool searchQueued_ = false;
    // Configuration files read ahead, by project.
    std::map<std::int64_t, std::shared_ptr<const SettingsRead>> settingsReadAhead_;
};

}  // namespace pelorin
