// The command broker's answer to each kind of command of the endpoint table:
// each takes its request record to the broker or sub-broker that does the
// work and makes the reply of what comes back. Failures are thrown, and
// become replies in AgentCommandBroker::reply.
#include "agent/answers/AgentCommandBroker.h"

#include <coroutine>

#include "agent/AgentSchema.h"
#include "agent/answers/AgentCollectionsBroker.h"
#include "agent/answers/AgentDefaultsBroker.h"
#include "agent/answers/AgentFilesBroker.h"
#include "agent/answers/AgentGroupsBroker.h"
#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentVerbsBroker.h"
#include "agent/wire/AgentPath.h"
#include "log/agentlog/AgentLogRing.h"

namespace pelorin {

using K = AgentCommandKind;

// ---------------------------------------------------------------- status and work

template <>
Task<AgentReply> AgentCommandBroker::answer<K::status>(const std::monostate&) {
    // No co_await is needed here: the status is read from the model and the log ring at once, so
    // this answer never suspends for work of its own.
    co_return AgentReply::success(status());
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::projects>(const std::monostate&) {
    // Projects and frameworks come in one list, and those without a root folder path are left out
    // of it.
    co_return AgentReply::success(projects());
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::schema>(const std::monostate&) {
    co_return AgentReply::success(AgentSchema::current());
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::log>(const AgentLogQuery& r) {
    // Entries name their project by its stored path: the asked path is
    // brought to that form first (links, "..", a trailing "/").
    AgentLogQuery query = r;
    // An absent path stays absent. The request comes in as const, so the normalized path goes into
    // the copy that the ring is asked with.
    if (query.projectPath) query.projectPath = AgentPath::normalized(*query.projectPath);
    co_return AgentReply::success(ring_.page(query));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::process>(const AgentProcessRequest& r) {
    // What process() throws passes through this co_await and on to reply(), so success is built
    // only when a report came back. A timeout is no failure: it comes as a report that says so.
    co_return AgentReply::success(co_await process(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::waitForQuiet>(const AgentWaitRequest& r) {
    // Without `since` the report starts at the newest log entry at the time of asking. A caller
    // that wants the entries of earlier work passes the cursor it got before that work.
    co_return AgentReply::success(co_await waitForQuiet(r.projectPath, r.since, r.settleMilliseconds, r.timeoutSeconds));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::build>(const AgentBuildRequest& r) {
    // With `wait` unset in the request, this comes back as soon as the build has started, and the
    // report then holds only what was logged up to there.
    co_return AgentReply::success(co_await build(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::refresh>(const AgentRefreshRequest& r) {
    co_return AgentReply::success(co_await refresh(r));
}

// ---------------------------------------------------------------- projects

template <>
Task<AgentReply> AgentCommandBroker::answer<K::addProject>(const AgentAddProjectRequest& r) {
    co_return AgentReply::success(co_await addProject(r.path, r.asFramework, r.timeoutSeconds));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::removeProject>(const AgentPathRequest& r) {
    // The task is a named local, so it lives in this coroutine's frame until the removal is over.
    // It gives no value; reaching the next line is what says that the project was removed.
    Task<void> removing = removeProject(r.path);
    co_await removing;
    co_return AgentReply::success(AgentEmptyResult{});
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::setProjectEnabled>(const AgentEnabledRequest& r) {
    // This throws when the model is too busy to make the change, so the empty success below is not
    // reached unless the switch was made. The flag comes before the path in the argument order.
    setProjectEnabled(r.enabled, r.path);
    co_return AgentReply::success(AgentEmptyResult{});
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::setWatching>(const AgentWatchingRequest& r) {
    setFileWatching(r.paused);
    // The status is read after the switch, so that the reply shows the paused flag as it now
    // stands.
    co_return AgentReply::success(status());
}

// ---------------------------------------------------------------- settings and defaults

template <>
Task<AgentReply> AgentCommandBroker::answer<K::settings>(const AgentSettingsListRequest& r) {
    // With a language given, the listing holds that language alone and its project-wide part is
    // empty.
    co_return AgentReply::success(settingsListing(r.path, r.language));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::setSettings>(const AgentSettingsPatch& patch) {
    AgentSettingsOutcome outcome = co_await settings().apply(patch, 600);
    // The reply says which settings it shows: a language's, or the
    // project-wide ones.
    outcome.language = patch.language;
    // The extension goes back beside the language, so that the caller can match the reply to the
    // patch it sent.
    outcome.fileExtension = patch.fileExtension;
    co_return AgentReply::success(outcome);
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::settingsSchema>(const AgentSettingsSchemaRequest& r) {
    co_return AgentReply::success(settingsSchema(r.path, r.language));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::applyOutputPaths>(const AgentApplyOutputPathsRequest& r) {
    // A false result means that the paths were not applied. It has to be turned into an error
    // here, since the empty result below would otherwise report success.
    bool done = co_await settings().applyOutputPaths(r.path, r.language, r.fileExtension, r.timeoutSeconds);
    if (!done) throw AgentSettingsError::modelIsIndexing();
    co_return AgentReply::success(AgentEmptyResult{});
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::defaults>(const std::monostate&) {
    // The defaults belong to no project, so the request carries no record and no path is looked
    // up.
    co_return AgentReply::success(defaults().snapshot());
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::setDefaults>(const AgentDefaultsPatch& patch) {
    // Applied without waiting. This kind is not among those for which reply() saves the data file,
    // so nothing more is written after this answer.
    AgentDefaultsOutcome outcome = defaults().apply(patch);
    outcome.language = patch.language;
    co_return AgentReply::success(outcome);
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::defaultsSchema>(const AgentDefaultsSchemaRequest& r) {
    co_return AgentReply::success(defaults().schema(r.language));
}

// ---------------------------------------------------------------- files

template <>
Task<AgentReply> AgentCommandBroker::answer<K::files>(const AgentFileListRequest& r) {
    // The listing is awaited through a named local, which keeps the task in this frame until its
    // result has been taken.
    Task<AgentFileList> listing = files().list(r);
    co_return AgentReply::success(co_await listing);
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::fileSettings>(const AgentPathRequest& r) {
    co_return AgentReply::success(files().snapshot(r.path));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::setFile>(const AgentFilePatch& r) {
    co_return AgentReply::success(co_await files().apply(r, 600));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::fileSchema>(const AgentFileSchemaRequest& r) {
    co_return AgentReply::success(files().schema(r.path, r.language));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::skipFolders>(const AgentSkipFoldersRequest& r) {
    // The record is passed whole and its timeout once more by itself, so the caller of this
    // command sets how long it may take.
    co_return AgentReply::success(co_await files().setSkipped(r, r.timeoutSeconds));
}

// ---------------------------------------------------------------- groups

template <>
Task<AgentReply> AgentCommandBroker::answer<K::groups>(const std::monostate&) {
    co_return AgentReply::success(groups().list());
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::addGroup>(const AgentGroupAddRequest& r) {
    co_return AgentReply::success(groups().add(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::removeGroup>(const AgentGroupRemoveRequest& r) {
    // A refusal comes as a thrown AgentGroupError, which reply() answers with 404 when no group
    // has the name and with 422 otherwise.
    groups().remove(r);
    co_return AgentReply::success(AgentEmptyResult{});
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::renameGroup>(const AgentGroupRenameRequest& r) {
    co_return AgentReply::success(groups().rename(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::moveProject>(const AgentProjectMoveRequest& r) {
    co_return AgentReply::success(groups().move(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::renameProject>(const AgentProjectRenameRequest& r) {
    // Renaming a project is done by the groups broker, next to moving it, and not by the project
    // commands above.
    co_return AgentReply::success(groups().renameProject(r));
}

// ---------------------------------------------------------------- collections

template <>
Task<AgentReply> AgentCommandBroker::answer<K::collections>(const AgentCollectionListRequest& r) {
    co_return AgentReply::success(collections().list(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::addToCollection>(const AgentCollectionAddRequest& r) {
    // The wait is fixed at 600 seconds, ten minutes, because the value is set here and not taken
    // from the request.
    co_return AgentReply::success(co_await collections().add(r, 600));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::removeFromCollection>(const AgentCollectionRemoveRequest& r) {
    // Nothing is left to describe once the row has gone, so the reply is empty. A failed removal
    // throws before that.
    co_await collections().remove(r, 600);
    co_return AgentReply::success(AgentEmptyResult{});
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::reorderCollection>(const AgentCollectionReorderRequest& r) {
    // The reply carries the rows that the broker gives back, so the caller sees the resulting
    // order without listing again.
    co_return AgentReply::success(co_await collections().reorder(r, 600));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::setCollectionRow>(const AgentCollectionPatch& r) {
    // apply() takes the patch by value, so its coroutine works on its own copy. Unlike add, remove
    // and reorder it has no timeout parameter.
    Task<AgentCollectionRow> applying = collections().apply(r);
    co_return AgentReply::success(co_await applying);
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::collectionSchema>(const AgentCollectionSchemaRequest& r) {
    // The kind is optional, and its absence is passed on as it is for the broker to deal with.
    co_return AgentReply::success(collections().schema(r.kind));
}

// ---------------------------------------------------------------- verbs

template <>
Task<AgentReply> AgentCommandBroker::answer<K::optimize>(const AgentOptimizeRequest& r) {
    // Verbs report their failures as AgentVerbError, which carries its own status and code into
    // the reply.
    co_return AgentReply::success(co_await verbs().optimize(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::checkSyntax>(const AgentSyntaxCheckRequest& r) {
    co_return AgentReply::success(co_await verbs().checkSyntax(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::packages>(const AgentPackageRequest& r) {
    co_return AgentReply::success(co_await verbs().performPackageAction(r));
}

template <>
Task<AgentReply> AgentCommandBroker::answer<K::preview>(const AgentPreviewRequest& r) {
    // The one verb here that is answered without suspending.
    co_return AgentReply::success(verbs().preview(r));
}

}  // namespace pelorin
