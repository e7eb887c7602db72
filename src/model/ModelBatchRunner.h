#pragma once
// The structural batches of the model controller: adding folders as
// projects or frameworks, refreshing projects. The controller queues these
// requests while it is busy and, when idle, hands them to its runner. A
// runner begins a batch with ModelBatchQueue::beginBatch() and must end
// it with ModelBatchQueue::finishBatch(), which serves the queue. Work
// done in the work context (ModelContexts::workContext()) reaches the
// main context through ModelController::Ref::saveWorkContext(), never
// through the context's own save, so that what indexing brings in (hooks
// from a configuration file above all) is not taken for the user's edits.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/EntityEnums.h"
#include "platform/Value.h"

namespace pelorin {

class LPFile;
class LPFilesystemItem;
class LPFolder;
class LPProject;

class ModelBatchRunner {
public:
    virtual ~ModelBatchRunner() = default;

    virtual void addNewProjects(const std::vector<std::string>& paths,
                                const std::optional<std::string>& notificationNameOnSuccess) = 0;
    virtual void addNewFrameworks(const std::vector<std::string>& paths) = 0;
    // Projects of the main context.
    virtual void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) = 0;
    virtual void refreshAllProjectsAndFrameworks(const void* sender) = 0;
    // A refresh batch of the projects with the given spinner text.
    virtual void refresh(const std::vector<LPProject*>& projects, const std::string& /*announcing*/) {
        refreshProjectsOrFrameworks(projects);
    }
    // Takes a file or folder that appeared in a project's folder (with what
    // lies below it) into the model on its own, as a refresh of the project
    // would take it in. Gives the input paths of the items taken in (none
    // when there was nothing to take), or nothing when that cannot be done
    // alone and the project is to be refreshed instead.
    virtual std::optional<std::vector<std::string>> insertNewItems(LPProject* /*project*/,
                                                                   const std::string& /*path*/) {
        return std::nullopt;
    }
    // Reads the project's configuration file away from the main thread for
    // the items taken in next: insertNewItems uses what was read while the
    // file stays as it was. True when a read started: `then` runs on the
    // main thread once it is done. False when there is nothing to read ahead
    // (what was read is still the file, the file is small enough to read at
    // once, or insertNewItems would not read it).
    virtual bool readSettingsAhead(LPProject* /*project*/, std::function<void()> /*then*/) {  // NOLINT(performance-unnecessary-value-param): an override keeps it
        return false;
    }
    // What was read ahead is let go of.
    virtual void forgetSettingsReadAhead() {}
    // Makes the creator links of the projects anew, on the calling thread;
    // saves nothing.
    virtual void rebuildCreatorLinks(const std::vector<LPProject*>& /*projects*/) {}

    // The output rules the controller's project edits go through (they
    // live with indexing). Without a runner that has them, the edits
    // change nothing.
    virtual std::set<LPProject*> setOutputAction(OutputAction /*action*/,
                                                 const std::vector<LPFilesystemItem*>& /*items*/,
                                                 bool /*isUserCommand*/) {
        return {};
    }
    virtual void setOutputActionForEverythingUnder(OutputAction /*action*/, LPFolder* /*folder*/) {}
    virtual std::set<LPProject*> setOutputFolder(const std::string& /*folderPath*/,
                                                 const std::vector<LPFile*>& /*files*/,
                                                 const std::optional<std::string>& /*filenamePattern*/) {
        return {};
    }
    virtual void setOutputFolderForFolder(const std::string& /*outputPath*/, LPFolder* /*folder*/) {}
    virtual void applyAutoOutputAction(LPFile* /*file*/, const Value::Dictionary* /*override*/,
                                       bool /*skipIfImportedAndIgnored*/) {}
    virtual void applyAutoOutputPath(LPFilesystemItem* /*item*/, const Value::Dictionary* /*override*/) {}
    // Switches the build folder and answers the project-relative paths of
    // the items whose output path the user had set outside the project.
    virtual std::vector<std::string> setBuildFolder(bool /*active*/, LPProject* /*project*/) { return {}; }
};

}  // namespace pelorin
