#include "model/ModelController.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "model/ApplicationLink.h"
#include "model/ConfigFileSync.h"
#include "model/ConfigFileUpgrade.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelBatchRunner.h"
#include "model/ModelContexts.h"
#include "model/ModelLookups.h"
#include "model/ProjectBatchSteps.h"
#include "model/ProjectEdits.h"
#include "model/ProjectGroups.h"
#include "model/ProjectLifecycle.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Subscription.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

struct ModelController::Ref::Life {
    ModelController* controller;
};

ModelController::ModelController(Options options)
    : isolated_(options.isolated),
      nestedProjectResolution_(options.isolated ? LPNestedProjectResolution::decline
                                                : LPNestedProjectResolution::ask),
      systemLog_(std::move(options.systemLog)),
      app_(std::make_unique<ApplicationLink>(*this, std::move(options.appBridge))),
      contexts_(std::make_unique<ModelContexts>(*this, std::move(options.store), systemLog_)),
      queue_(std::make_unique<ModelBatchQueue>(*this)),
      batches_(std::make_unique<ProjectBatchSteps>(*this)),
      lifecycle_(std::make_unique<ProjectLifecycle>(*this)),
      edits_(std::make_unique<ProjectEdits>(*this)),
      configFiles_(std::make_unique<ConfigFileSync>(*this, options.settingsFileRewriteDelay)),
      approvals_(std::make_unique<HookApprovalKeeper>(*this)),
      groups_(std::make_unique<ProjectGroups>(*this)),
      objectsDidChangeObserver_(std::make_unique<Subscription>()),
      life_(std::make_shared<Ref::Life>(Ref::Life{this})) {
    contexts_->setOpenedHandler([this] { storeOpened(); });
    // Configuration files written by older builds are brought up to date as
    // they are read.
    ConfigFileUpgrade::install();
    contexts_->offerSafeStartIfRequested(options.safeStart);
    groups_->initializeModelDefaultGroups();  // first access of the main context: opens the store
    groups_->updateProjectCounts();
    approvals_->readApprovedHookHashes();
}

ModelController::~ModelController() {
    // Work still under way on the work queue sees the controller going
    // before any of its parts does.
    queue_->setShouldAbortQueue(true);
    configFiles_->stopTimers();
    contexts_->stopRetrying();
    configFiles_->finishWrites();
    objectsDidChangeObserver_->cancel();
    // A call the work queue is making into the controller (see
    // Ref::whileAlive) ends before the parts it uses go; such calls check
    // the abort flag set above, so the wait is short. It is bounded all the
    // same, so that a call waiting on the main loop cannot hold it forever.
    std::weak_ptr<Ref::Life> life = life_;
    life_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!life.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    contexts_->close();
}

void ModelController::log(const std::string& line) const {
    if (systemLog_)
        systemLog_(line);
    else
        std::cerr << line << std::endl;
}

void ModelController::setAppBridge(std::weak_ptr<ModelControllerAppBridge> bridge) {
    app_->setBridge(std::move(bridge));
}

std::shared_ptr<ModelControllerAppBridge> ModelController::appBridge() const { return app_->bridge(); }

void ModelController::storeOpened() {
    configFiles_->loadUnwrittenSettingsFiles();
    std::weak_ptr<Ref::Life> weak = life_;
    *objectsDidChangeObserver_ = NotificationCenter::defaultCenter().observe(
        kObjectsDidChangeNotification, contexts_->mainContextIfOpen(), [weak](const Notification& note) {
            if (!MainLoop::isMain()) return;
            if (auto life = weak.lock()) life->controller->noteManagedObjectsChanged(note);
        });
}

namespace {

template <class T>
T* as(ManagedObject* o) {
    return o && o->isKindOf(T::entityName()) ? static_cast<T*>(o) : nullptr;
}

}  // namespace

// What the user changes in the main context: a hook or an external server
// address changed here is approved, and the projects whose configuration
// files hold the changed objects are due to be written.
void ModelController::noteManagedObjectsChanged(const Notification& note) {
    contexts_->scheduleAutosave();
    const auto* updated = note.get<std::vector<ManagedObject*>>(kUpdatedObjectsKey);
    if (!updated) return;
    // Changes merged from the work context (indexing, applying a
    // configuration file) never approve a hook: only edits made here do.
    const bool fromWorkContext = contexts_->isMergingWorkContext();
    if (!configFiles_->syncAttributeChangesToProjectSettingsFile()) {
        // A batch is reading projects, and what it changes here marks no
        // project. Settings edited meanwhile (in a pane, say) still reach
        // their files once it is over, and a refresh that read a file
        // before the edit does not save over it.
        if (fromWorkContext) return;
        for (ManagedObject* object : *updated) {
            if (!object || object->isKindOf(LPProject::entityName()) ||
                object->isKindOf(LPFilesystemItem::entityName()) || object->isKindOf(LPImportLink::entityName()))
                continue;
            if (LPProject* p = ConfigFileSync::projectAffected(object)) configFiles_->noteSettingsEdited(p);
        }
        return;
    }
    std::vector<LPProject*> affected;
    for (ManagedObject* object : *updated) {
        if (!object) continue;
        if (configFiles_->forgetIgnoredEntity(object)) continue;
        if (auto* preset = as<LPWebpPreset>(object)) {
            std::optional<std::string> uuid = preset->uuidString();
            if (uuid && uuid->rfind("lppnwebp-", 0) != 0) app_->invalidateCachedWebpPreset(*uuid);
        }
        if (object->isKindOf(LPHook::entityName()) && !fromWorkContext) {
            auto* hook = static_cast<LPHook*>(object);
            if (hook->uuidString()) approvals_->recordApproval(hook);
        }
        // The external server address in use when the user changed the
        // project's settings here is the one the user chose.
        if (auto* settings = as<LPProjectSettings>(object); settings && !fromWorkContext)
            approvals_->recordExternalServerApproval(settings->parentProject());
        if (LPProject* p = ConfigFileSync::projectAffected(object))
            if (std::find(affected.begin(), affected.end(), p) == affected.end()) affected.push_back(p);
    }
    // Every project the notification touched is due, not only the last one
    // found: a change spanning two projects must write both files.
    for (LPProject* p : affected) {
        if (!fromWorkContext) configFiles_->noteSettingsEdited(p);
        if (!p->isDeleted() && p->enabled().value_or(false)) configFiles_->queueSettingsFileRewrite(p);
    }
}

// ---------------------------------------------------------------- handle for the work queue

bool ModelController::Ref::isCancelled() const {
    auto state = abort_.lock();
    return !state || state->shouldAbort.load() || life_.expired();
}

bool ModelController::Ref::onMainAndWait(const std::function<void(ModelController&)>& fn) const {
    std::weak_ptr<Life> weak = life_;
    try {
        return MainLoop::postAndWait([&]() -> bool {
            auto life = weak.lock();
            if (!life) return false;
            fn(*life->controller);
            return true;
        });
    } catch (const std::runtime_error&) {
        return false;  // the main loop went away
    }
}

void ModelController::Ref::onMain(std::function<void(ModelController&)> fn) const {
    std::weak_ptr<Life> weak = life_;
    MainLoop::post([weak, fn = std::move(fn)] {
        if (auto life = weak.lock()) fn(*life->controller);
    });
}

bool ModelController::Ref::saveWorkContext(ObjectContext& work, std::string* error) const {
    if (MainLoop::isMain()) {
        auto life = life_.lock();
        return life && life->controller->contexts().saveWorkContext(work, error);
    }
    // The change set is built here; only applying it takes the main thread.
    bool allowed = false;
    if (!onMainAndWait([&](ModelController& c) { allowed = c.contexts().beginWorkContextMerge(error); })) {
        if (error) *error = "The model controller is gone.";
        return false;
    }
    if (!allowed) return false;
    bool saved = work.save(error);
    onMainAndWait([](ModelController& c) { c.contexts().endWorkContextMerge(); });
    return saved;
}

void ModelController::Ref::log(const std::string& line) const {
    onMain([line](ModelController& c) { c.log(line); });
}

bool ModelController::Ref::whileAlive(const std::function<void(ModelController&)>& fn) const {
    auto life = life_.lock();
    if (!life || isCancelled()) return false;
    fn(*life->controller);
    return true;
}

ModelController* ModelController::Ref::controllerForWorkQueue() const {
    auto life = life_.lock();
    return life ? life->controller : nullptr;
}

ModelController::Ref ModelController::ref() const {
    Ref r;
    r.life_ = life_;
    r.abort_ = queue_->abortState();
    return r;
}

bool ModelController::performInBackground(
    std::function<void(ObjectContext& work, const Ref& controller)> block) {
    return contexts_->performInBackground(
        [r = ref(), block = std::move(block)](ObjectContext& work) { block(work, r); });
}

// ---------------------------------------------------------------- named operations

void ModelController::prepareForAppTermination() {
    // Approvals are written when they change; what a failed write left
    // unsaved is tried once more. An emptied map is written too, so that a
    // forgotten approval does not come back at the next launch.
    approvals_->writeIfChangedSinceRead();
    configFiles_->rewriteProjectSettingsFilesForDirtyProjects();
    configFiles_->waitForSettingsFileWrites();
}

// ---------------------------------------------------------------- the batch runner

std::optional<std::vector<std::string>> ModelController::insertNewItems(LPProject* project,
                                                                        const std::string& path) {
    if (!batchRunner_) return std::nullopt;
    return batchRunner_->insertNewItems(project, path);
}

bool ModelController::readSettingsAhead(LPProject* project, std::function<void()> then) {
    return batchRunner_ && batchRunner_->readSettingsAhead(project, std::move(then));
}

void ModelController::forgetSettingsReadAhead() {
    if (batchRunner_) batchRunner_->forgetSettingsReadAhead();
}

void ModelController::rebuildCreatorLinks(const std::vector<LPProject*>& projects) {
    if (batchRunner_) batchRunner_->rebuildCreatorLinks(projects);
}

// ---------------------------------------------------------------- lookups

LPFile* ModelController::entityForFile(const std::string& path) {
    return ModelLookups::file(path, contexts_->mainContextIfOpen());
}

LPProject* ModelController::entityForProjectOrFramework(const std::string& path) {
    return ModelLookups::projectOrFramework(path, contexts_->mainContextIfOpen());
}

LPProject* ModelController::project(const std::string& uuid) {
    return ModelLookups::project(uuid, contexts_->mainContextIfOpen());
}

std::vector<LPProject*> ModelController::allProjects() {
    return ModelLookups::projectsAndFrameworks(contexts_->mainContextIfOpen()).projects;
}

std::vector<LPProject*> ModelController::allFrameworks() {
    return ModelLookups::projectsAndFrameworks(contexts_->mainContextIfOpen()).frameworks;
}

namespace {

bool isProcessed(const LPFilesystemItem* item) {
    return item->outputActionOr(OutputAction::process) == OutputAction::process;
}

}  // namespace

std::vector<LPFile*> ModelController::allActiveCSSFilesThatImportTailwind(LPProject* project) {
    std::vector<LPFile*> out;
    if (queue_->isBusy() || !project) return out;
    for (LPFilesystemItem* item : project->memberItems()) {
        if (!item || item->isDeleted() || !item->isKindOf(LPFileCSS::entityName())) continue;
        if (item->isShadowItem().value_or(false)) continue;
        std::optional<std::int64_t> flags = item->attributeFlags();
        if (!flags || (*flags & 0x30) == 0) continue;
        if (isProcessed(item)) out.push_back(static_cast<LPFile*>(item));
    }
    return out;
}

std::vector<LPFile*> ModelController::allActiveStylesheetFiles(LPProject* project) {
    std::vector<LPFile*> out;
    if (queue_->isBusy() || !project) return out;
    for (LPFilesystemItem* item : project->memberItems()) {
        if (!item || item->isDeleted() || !item->isKindOf(LPFile::entityName())) continue;
        std::optional<LPFileType> type = item->fileType();
        if (!type || static_cast<std::uint64_t>(fileTypeBits(*type)) >= 0x20) continue;
        if (isProcessed(item)) out.push_back(static_cast<LPFile*>(item));
    }
    return out;
}

}  // namespace pelorin
