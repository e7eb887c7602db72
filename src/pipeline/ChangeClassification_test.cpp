// What the folder watching does with a change, from the facts it gathered:
// each row is one kind of change as the watcher reports it, with only the
// facts a real watch would have gathered by the time it decides.
#include "pipeline/ChangeClassification.h"

#include <gtest/gtest.h>

#include "indexing/FolderChange.h"
#include "platform/StagedFileName.h"

namespace pelorin::testing {
namespace {

using Kind = ChangeAction::Kind;

// kFile and kDir say what kind of item changed, and the event flags below say what happened to it.
// A row joins one of each with |, since a change that carries no kind is a case of its own: a bare
// kRenamed for an unknown path is expected to pass.
constexpr std::uint64_t kFile = FolderChangeFlagItemIsFile;
constexpr std::uint64_t kDir = FolderChangeFlagItemIsDir;
// The one event constant with its kind built in. Rows for a folder's changed time therefore spell
// out FolderChangeFlagItemModified | kDir instead of using it.
constexpr std::uint64_t kSaved = FolderChangeFlagItemModified | kFile;
constexpr std::uint64_t kCreated = FolderChangeFlagItemCreated;
constexpr std::uint64_t kRemoved = FolderChangeFlagItemRemoved;
constexpr std::uint64_t kRenamed = FolderChangeFlagItemRenamed;

// Answers to ChangeFact::item. Fields not named keep their false defaults, so knownFolder is a
// folder only because isFile stays false, and newInProject is an unknown path because found does.
constexpr ChangedItemFacts knownFile{.found = true, .isFile = true};
constexpr ChangedItemFacts knownFolder{.found = true};
constexpr ChangedItemFacts shadowFile{.found = true, .isFile = true, .isShadow = true};
constexpr ChangedItemFacts newInProject{.inProject = true};
// Every field is false, yet once stored in facts.item it counts as an answer: the lookup was made
// and found neither an item nor a project. An empty optional would mean that nobody has looked
// yet.
constexpr ChangedItemFacts outsideProjects{};

// The starting point of each row: no refresh holds the path, no build or skip touches it, and the
// optional facts are empty, so classifyChange may still answer with a question. The default path
// is an ordinary stylesheet, neither an ignored name nor a configuration file, which leaves the
// flags and added facts to decide.
ChangeFacts change(std::uint64_t flags, std::string path = "/site/css/style.scss") {
    ChangeFacts facts;
    facts.flags = flags;
    facts.path = std::move(path);
    // ChangeFacts starts with the model closed, and a save is then expected to pass. Without this
    // line rows that expect pass could succeed for the wrong reason.
    facts.modelOpen = true;
    return facts;
}

// Like the two helpers after it, this takes the facts by value and returns the changed copy, so a
// shared base such as renamedFile can feed many rows without one row altering another. Each helper
// sets a different field, so the order of nesting does not matter.
ChangeFacts withItem(ChangeFacts facts, ChangedItemFacts item) {
    facts.item = item;
    return facts;
}

ChangeFacts onDisk(ChangeFacts facts, OnDisk there) {
    facts.onDisk = there;
    return facts;
}

// Passing {} still fills the optional: the bookmark was asked and resolved to nothing. That is how
// the "nowhere to be found" rows differ from those that expect the question whereItWent.
ChangeFacts wentTo(ChangeFacts facts, WhereItWentFacts went) {
    facts.whereItWent = went;
    return facts;
}

// Leaves collect false, which makes it part of the expectation: a row written with action() fails
// if the file itself would be built.
ChangeAction action(Kind kind, Leaving leaving = Leaving::no) { return {kind, leaving, false}; }
// For the two kinds that use collect, buildWrite and savedInPlace. The item keeps its name in
// both, hence Leaving::no.
ChangeAction collecting(Kind kind) { return {kind, Leaving::no, true}; }

// Turns a decision into words so that a failed row reads as text. The comparison in expectAll runs
// on these strings, so two different decisions must not share a wording. For example {remove,
// gone, false} gives "remove, gone" and {buildWrite, no, true} gives "buildWrite, the file built".
std::string describe(const std::variant<ChangeFact, ChangeAction>& decided) {
    // The three tables are indexed by enumerator value, so their order must follow ChangeFact,
    // ChangeAction::Kind and Leaving in the header. An enumerator added there needs its name at
    // the same position here; otherwise later names shift, or the index runs past the end.
    constexpr const char* facts[] = {"item", "onDisk", "buildWrite", "whereItWent", "projectHasRenamedItems"};
    constexpr const char* kinds[] = {"pass",
                                     "keepForRefresh",
                                     "rescanAfterRefresh",
                                     "forgetConfigurationSkip",
                                     "buildWrite",
                                     "configurationFile",
                                     "remove",
                                     "refreshLostChanges",
                                     "savedAnew",
                                     "lostTrack",
                                     "savedInPlace",
                                     "renamedOntoKnownFile",
                                     "followRename",
                                     "leftProject",
                                     "refreshProject",
                                     "takeIn",
                                     "saved"};
    constexpr const char* leavings[] = {"", ", moved away", ", gone"};
    // get_if gives null when the variant holds an action, so the std::get below is reached only
    // with a ChangeAction inside.
    if (const ChangeFact* fact = std::get_if<ChangeFact>(&decided))
        return std::string("asks for ") + facts[static_cast<int>(*fact)];
    const ChangeAction& a = std::get<ChangeAction>(decided);
    return std::string(kinds[static_cast<int>(a.kind)]) + leavings[static_cast<int>(a.leaving)] +
           (a.collect ? ", the file built" : "");
}

struct Case {
    const char* name;
    ChangeFacts facts;
    // Holds either alternative, so a row can expect a final action or the next fact to be
    // gathered. A row that leaves out a needed fact fails with "asks for …" in place of the
    // action.
    std::variant<ChangeFact, ChangeAction> expected;
};

void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Adds the row's name to a failure, which would otherwise point only at the shared
        // comparison below.
        SCOPED_TRACE(c.name);
        const std::variant<ChangeFact, ChangeAction> decided = classifyChange(c.facts);
        // EXPECT rather than ASSERT: a failed row does not end the loop, so one run reports every
        // row that differs.
        EXPECT_EQ(describe(decided), describe(c.expected));
    }
}

TEST(ChangeClassification, SavedCreatedAndRemovedItems) {
    // No row here carries a disk or bookmark fact, so each also checks that the item is enough to
    // decide. A created flag on a known file must give saved, not takeIn, or the file would be
    // taken in twice. inProject alone does not admit a new file: inSkippedFolder or
    // projectRefreshAsked turns takeIn into pass. The moved root has neither an item nor a project
    // and still asks for a refresh.
    expectAll({
        {"a known file saved", withItem(change(kSaved), knownFile), action(Kind::saved)},
        {"a known folder's time changed",
         withItem(change(FolderChangeFlagItemModified | kDir, "/site/css"), knownFolder), action(Kind::pass)},
        {"a created file the batch already took in", withItem(change(kCreated | kFile), knownFile),
         action(Kind::saved)},
        {"a created folder already known", withItem(change(kCreated | kDir, "/site/css"), knownFolder),
         action(Kind::pass)},
        {"a new file in a project", withItem(change(kCreated | kFile, "/site/new.scss"), newInProject),
         action(Kind::takeIn)},
        {"a new file in a skipped folder",
         withItem(change(kCreated | kFile, "/site/vendor/a.js"),
                  ChangedItemFacts{.inProject = true, .inSkippedFolder = true}),
         action(Kind::pass)},
        {"a new file in a project the batch refreshes already",
         withItem(change(kCreated | kFile, "/site/new.scss"),
                  ChangedItemFacts{.inProject = true, .projectRefreshAsked = true}),
         action(Kind::pass)},
        {"a new file outside every project",
         withItem(change(kCreated | kFile, "/elsewhere/a.scss"), outsideProjects), action(Kind::pass)},
        {"a known file removed: its runs stop, its importers build",
         withItem(change(kRemoved | kFile), knownFile), action(Kind::remove, Leaving::gone)},
        {"a known folder removed", withItem(change(kRemoved | kDir, "/site/css"), knownFolder),
         action(Kind::remove, Leaving::gone)},
        {"an unknown file removed", withItem(change(kRemoved | kFile, "/site/gone.scss"), newInProject),
         action(Kind::pass)},
        {"changes below a folder lost",
         withItem(change(FolderChangeFlagMustScanSubDirs, "/site/css"), knownFolder),
         action(Kind::refreshLostChanges)},
        {"the watched root moved", withItem(change(FolderChangeFlagRootChanged, "/site"), outsideProjects),
         action(Kind::refreshLostChanges)},
    });
}

TEST(ChangeClassification, RenamedItems) {
    // Has no disk fact yet; each file row adds one, because a file may have been written anew at
    // its old name. The folder base below goes straight to where it went.
    const ChangeFacts renamedFile = withItem(change(kRenamed | kFile), knownFile);
    const ChangeFacts renamedFolder = withItem(change(kRenamed | kDir, "/site/css"), knownFolder);
    // Only regularFile counts as written anew; absent and other both lead on to the bookmark. With
    // {.resolved = true} alone a plain file has left its project, while a shadow item is followed.
    // With nothing resolved the plain file is lost and the shadow item passes. Staying at its name
    // collects a file but not a folder.
    expectAll({
        {"a file moved aside and written anew at its name", onDisk(renamedFile, OnDisk::regularFile),
         action(Kind::savedAnew)},
        {"a file renamed, yet still at its name by its bookmark",
         wentTo(onDisk(renamedFile, OnDisk::absent), {.resolved = true, .samePath = true}),
         collecting(Kind::savedInPlace)},
        {"a folder renamed, yet still at its name",
         wentTo(renamedFolder, {.resolved = true, .samePath = true}), action(Kind::savedInPlace)},
        {"an editor's temporary file renamed over a known file",
         wentTo(onDisk(renamedFile, OnDisk::absent), {.resolved = true, .ontoKnownFile = true}),
         action(Kind::renamedOntoKnownFile)},
        {"a file renamed inside its project: its importers build",
         wentTo(onDisk(renamedFile, OnDisk::absent), {.resolved = true, .indexedThere = true}),
         action(Kind::followRename, Leaving::moved)},
        {"a folder renamed inside its project",
         wentTo(renamedFolder, {.resolved = true, .indexedThere = true}),
         action(Kind::followRename, Leaving::moved)},
        {"a file whose name holds a link now is followed, not saved",
         wentTo(onDisk(renamedFile, OnDisk::other), {.resolved = true, .indexedThere = true}),
         action(Kind::followRename, Leaving::moved)},
        {"a shadow item renamed is followed wherever it went",
         wentTo(onDisk(withItem(change(kRenamed | kFile), shadowFile), OnDisk::absent), {.resolved = true}),
         action(Kind::followRename, Leaving::moved)},
        {"a file moved out of its project, or into a skipped folder",
         wentTo(onDisk(renamedFile, OnDisk::absent), {.resolved = true}),
         action(Kind::leftProject, Leaving::gone)},
        {"a file renamed to nowhere to be found", wentTo(onDisk(renamedFile, OnDisk::absent), {}),
         action(Kind::lostTrack, Leaving::gone)},
        {"a shadow item renamed to nowhere to be found",
         wentTo(onDisk(withItem(change(kRenamed | kFile), shadowFile), OnDisk::absent), {}),
         action(Kind::pass)},
    });
}

TEST(ChangeClassification, ItemsMovedIn) {
    // Stops short of projectHasRenamedItems. The same facts on their own make classifyChange ask
    // for it, so both variants below have to fill it in.
    ChangeFacts movedIn =
        onDisk(withItem(change(kRenamed | kFile, "/site/in.scss"), newInProject), OnDisk::regularFile);
    ChangeFacts alone = movedIn;
    // An explicit false is an answer, unlike the empty optional. It lets the file be taken in
    // alone; true makes the whole project be refreshed, since the new name may belong to an item
    // the batch reports as renamed.
    alone.projectHasRenamedItems = false;
    ChangeFacts besideARename = movedIn;
    besideARename.projectHasRenamedItems = true;
    // Copied from alone, so the disk status is the only difference. A status that cannot be read
    // may hide a file, so the path is still taken in; only the absent row passes.
    ChangeFacts unreadable = alone;
    unreadable.onDisk = OnDisk::unreadable;
    // The last three rows give no disk fact and expect pass, so a skipped folder, a place outside
    // the projects and a rename without a kind must be settled before the disk is asked.
    expectAll({
        {"a file moved in", alone, action(Kind::takeIn)},
        {"a file moved in where one may be unreadable", unreadable, action(Kind::takeIn)},
        {"the new name of an item of the same batch's renames", besideARename, action(Kind::refreshProject)},
        {"a name moved away again before the batch came",
         onDisk(withItem(change(kRenamed | kFile, "/site/in.scss"), newInProject), OnDisk::absent),
         action(Kind::pass)},
        {"a file moved into a skipped folder",
         withItem(change(kRenamed | kFile, "/site/vendor/in.js"),
                  ChangedItemFacts{.inProject = true, .inSkippedFolder = true}),
         action(Kind::pass)},
        {"a file moved to a place outside every project",
         withItem(change(kRenamed | kFile, "/elsewhere/a"), outsideProjects), action(Kind::pass)},
        {"a rename without a kind of item", withItem(change(kRenamed, "/site/in.scss"), newInProject),
         action(Kind::pass)},
    });
}

TEST(ChangeClassification, WritesOfBuildsAndChangesNeverActedOn) {
    // A base for the rows below, not a row itself: as it stands buildWrite is empty.
    ChangeFacts output = change(kSaved, "/site/css/style.css");
    output.leftByABuild = true;
    ChangeFacts outputKnown = output;
    outputKnown.buildWrite = BuildWriteFacts{.fileThere = true};
    // The file is its own output and is as the build left it, so the write is the build's own.
    // Collecting it would run the same steps over their own result; collect is therefore expected
    // false.
    ChangeFacts optimisedInPlace = change(kSaved, "/site/img/a.png");
    optimisedInPlace.leftByABuild = true;
    optimisedInPlace.buildWrite = BuildWriteFacts{.fileThere = true, .outputIsItself = true};
    // Differs from optimisedInPlace only in that the build still runs, yet collect turns true:
    // nothing yet shows that the content is what the build left. ChangedFileBuilds puts such a
    // file off until the group ends and then drops it if it is as the group left it.
    ChangeFacts beingWritten = optimisedInPlace;
    beingWritten.leftByABuild = false;
    beingWritten.activeOutput = true;
    ChangeFacts newOutput = change(kCreated | kFile, "/site/css/style.css");
    newOutput.leftByABuild = true;
    // An answered buildWrite without a file there. A created output then goes on to the item and
    // is taken in, while the merely modified one below passes with no item looked up.
    newOutput.buildWrite = BuildWriteFacts{};
    ChangeFacts outputNotInModel = output;
    outputNotInModel.buildWrite = BuildWriteFacts{};

    // This and skipped carry the same item as a plain save, which would give saved. Only the extra
    // flag turns the answer into pass.
    ChangeFacts handled = withItem(change(kSaved), knownFile);
    handled.handled = true;
    ChangeFacts skipped = withItem(change(kSaved), knownFile);
    skipped.skipped = true;
    // The skip is spent by a removal here, so the answer is forgetConfigurationSkip rather than
    // pass. No item is supplied, so none may be asked for.
    ChangeFacts skippedConfiguration = change(kRemoved | kFile, "/site/config.pelorin3");
    skippedConfiguration.skipped = true;
    ChangeFacts modelClosed = change(kSaved);
    modelClosed.modelOpen = false;
    // Uses the dotted name, while other rows use the plain one; both must be recognised. Unlike
    // the save in modelClosed, this change is acted on without an open model.
    ChangeFacts configurationWhileClosed = change(kSaved, "/site/.config.pelorin3");
    configurationWhileClosed.modelOpen = false;
    // Built with StagedFileName itself rather than written out, so the row follows the suffix that
    // real staged files get.
    const std::string staged = "/site/css/.style.css" + StagedFileName::newSuffix(".css");

    // The ignored paths at the end come without an item and must pass without asking for one.
    // ".config.pelorin3.tmp-abcdefgh12" begins with a configuration file's name but must not be
    // read as one.
    expectAll({
        {"a build's output known to the model: its importers build", outputKnown,
         collecting(Kind::buildWrite)},
        {"a source its own steps optimised in place", optimisedInPlace, action(Kind::buildWrite)},
        {"a file a running build is writing", beingWritten, collecting(Kind::buildWrite)},
        {"a new output is taken in like any new file", withItem(newOutput, newInProject),
         action(Kind::takeIn)},
        {"an output rewritten that the model does not know", outputNotInModel, action(Kind::pass)},
        {"handled a moment ago, unchanged since", handled, action(Kind::pass)},
        {"told to be skipped", skipped, action(Kind::pass)},
        {"a configuration file we removed", skippedConfiguration, action(Kind::forgetConfigurationSkip)},
        {"a configuration file edited", change(kSaved, "/site/config.pelorin3"),
         action(Kind::configurationFile)},
        {"a configuration file edited while the model is closed", configurationWhileClosed,
         action(Kind::configurationFile)},
        {"a save while the model is closed", modelClosed, action(Kind::pass)},
        {"inside a version-control folder", change(kSaved, "/site/.git/index"), action(Kind::pass)},
        {"a log", change(kSaved, "/site/Debug.log"), action(Kind::pass)},
        {"a source-map reference", change(kSaved, "/site/css/a-pn-source-map-reference.css"),
         action(Kind::pass)},
        {"an editor's temporary file", change(kCreated | kFile, "/site/css/style.scss.tmp"),
         action(Kind::pass)},
        {"an image optimiser's backup", change(kCreated | kFile, "/site/img/a.png.bak"), action(Kind::pass)},
        {"a configuration file being written",
         change(kCreated | kFile, "/site/.config.pelorin3.tmp-abcdefgh12"), action(Kind::pass)},
        {"an output staged beside its place", change(kCreated | kFile, staged), action(Kind::pass)},
    });
}

TEST(ChangeClassification, ChangesHeldWhileTheirFolderIsRefreshed) {
    auto held = [](ChangeFacts facts, RefreshHold hold) {
        facts.refreshHold = hold;
        return facts;
    };
    // handled alone gives pass, but the hold comes first: the change is kept until the folder is
    // watched again.
    ChangeFacts handledMeanwhile = held(withItem(change(kSaved), knownFile), RefreshHold::keeps);
    handledMeanwhile.handled = true;
    // With the model closed there is no item to look up, so the removal is kept with Leaving::no.
    // The same removal with the model open asks for the item first.
    ChangeFacts closed = held(change(kRemoved | kFile), RefreshHold::keeps);
    closed.modelOpen = false;
    // The item and the batch must both say so: foundByRefresh marks this item, and the batch flag
    // set below tells classifyChange that the lookup is worth making. A held save without that
    // flag is kept with no item asked for.
    ChangeFacts newByTheRefresh = held(
        withItem(change(kSaved), ChangedItemFacts{.found = true, .isFile = true, .foundByRefresh = true}),
        RefreshHold::keeps);
    newByTheRefresh.batchHasItemsFoundByRefresh = true;
    // Leaving is decided apart from the hold. The overflowed row drops the change, as pass, and
    // still reports the file as moved, so its importers are not forgotten. An unreadable name
    // counts as left here, since only a regular file proves it was written anew; for a file moved
    // in, the same status counts as present.
    expectAll({
        {"a save is kept", held(change(kSaved), RefreshHold::keeps), action(Kind::keepForRefresh)},
        {"kept even when handled a moment ago", handledMeanwhile, action(Kind::keepForRefresh)},
        {"the one too many: the folder is read again", held(change(kSaved), RefreshHold::overflows),
         action(Kind::rescanAfterRefresh)},
        {"beyond that, dropped", held(change(kSaved), RefreshHold::overflowed), action(Kind::pass)},
        {"a file removed meanwhile: its importers build now and its runs stop",
         held(onDisk(withItem(change(kRemoved | kFile), knownFile), OnDisk::absent), RefreshHold::keeps),
         action(Kind::keepForRefresh, Leaving::gone)},
        {"a file renamed away meanwhile: its importers build now",
         held(onDisk(withItem(change(kRenamed | kFile), knownFile), OnDisk::absent), RefreshHold::keeps),
         action(Kind::keepForRefresh, Leaving::moved)},
        {"a file renamed where one may still be, unreadable",
         held(onDisk(withItem(change(kRenamed | kFile), knownFile), OnDisk::unreadable),
              RefreshHold::overflowed),
         action(Kind::pass, Leaving::moved)},
        {"a file renamed aside and written anew meanwhile",
         held(onDisk(withItem(change(kRenamed | kFile), knownFile), OnDisk::regularFile), RefreshHold::keeps),
         action(Kind::keepForRefresh)},
        {"an unknown file removed meanwhile",
         held(withItem(change(kRemoved | kFile), newInProject), RefreshHold::keeps),
         action(Kind::keepForRefresh)},
        {"removed while the model is closed", closed, action(Kind::keepForRefresh)},
        {"an item the refresh found new is its to build, held or not", newByTheRefresh, action(Kind::pass)},
    });
}

// What is asked of the model and the disk is asked only when the cheaper
// facts leave the change undecided: a burst inside a version-control folder
// looks nothing up, a saved file is looked up but never resolved.
TEST(ChangeClassification, AsksForAFactOnlyWhenItDecides) {
    // The path is an ignored one, yet the item is asked for: an item found new by a refresh is
    // checked before the path is. The first row has the same path without the flag and passes at
    // once.
    ChangeFacts foundByRefresh = change(kSaved, "/site/.git/index");
    foundByRefresh.batchHasItemsFoundByRefresh = true;
    // A path a build is writing is asked about as a build's write first, not as an ordinary item.
    ChangeFacts buildOutput = change(kSaved, "/site/css/style.css");
    buildOutput.activeOutput = true;
    ChangeFacts movedIn =
        onDisk(withItem(change(kRenamed | kFile, "/site/in.scss"), newInProject), OnDisk::regularFile);
    // A held removal still needs the item, because its importers and runs cannot wait for the
    // refresh. The held save further down leaves nothing behind and needs no lookup.
    ChangeFacts heldRemoval = change(kRemoved | kFile);
    heldRemoval.refreshHold = RefreshHold::keeps;
    ChangeFacts heldSave = change(kSaved);
    heldSave.refreshHold = RefreshHold::keeps;
    // The rows for a renamed file follow one change through successive calls: with the item known
    // it asks for onDisk, and with absent filled in it asks for whereItWent. Each answer is added
    // to the same facts and classifyChange is called again until it returns an action.
    expectAll({
        {"inside a version-control folder", change(kSaved, "/site/.git/index"), action(Kind::pass)},
        {"a configuration file", change(kSaved, "/site/config.pelorin3"), action(Kind::configurationFile)},
        {"a save", change(kSaved), ChangeFact::item},
        {"a save while refreshes found items new", foundByRefresh, ChangeFact::item},
        {"a known file saved is never looked for on disk", withItem(change(kSaved), knownFile),
         action(Kind::saved)},
        {"a write of a build", buildOutput, ChangeFact::buildWrite},
        {"a renamed file: first whether its name holds a file again",
         withItem(change(kRenamed | kFile), knownFile), ChangeFact::onDisk},
        {"a renamed folder: where it went", withItem(change(kRenamed | kDir, "/site/css"), knownFolder),
         ChangeFact::whereItWent},
        {"a renamed file not written anew: where it went",
         onDisk(withItem(change(kRenamed | kFile), knownFile), OnDisk::absent), ChangeFact::whereItWent},
        {"moved in: whether the batch renames the project's items", movedIn,
         ChangeFact::projectHasRenamedItems},
        {"held, removed: the item it was", heldRemoval, ChangeFact::item},
        {"held, saved: nothing", heldSave, action(Kind::keepForRefresh)},
    });
}

}  // namespace
}  // namespace pelorin::testing
