#pragma once
// What the compiler's folder watching does with one change the watcher
// reported, decided from plain facts: the change's flags and path, what
// the watch knows of the path (held, skipped, handled, left by a build)
// and, asked for only once the cheaper facts do not decide, what the model
// and the disk say of it. classifyChange reads neither the model nor the
// disk: FolderWatch gathers the facts it asks for and applies the action it
// returns. Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pelorin {

// What lies at a path, not following a link at its end.
enum class OnDisk {
    absent,  // nothing by that name (nor a folder to hold it)
    regularFile,
    other,       // a folder, a link, …
    unreadable,  // there may be something; its status could not be read
};

// Whether a folder being refreshed holds the change until the refresh
// ends, and whether it still has room for it.
enum class RefreshHold {
    none,        // no folder being refreshed holds the path
    keeps,       // kept, to be acted on once the folder is watched again
    overflows,   // the one too many: the folder is read again as a whole
    overflowed,  // already to be read again as a whole: dropped
};

// The item the model knows at the change's path (shadow items included),
// and the project that holds the path.
struct ChangedItemFacts {
    bool found = false;
    bool isFile = false;
    bool isShadow = false;
    // A refresh that ended after the change was seen found the item new:
    // the refresh builds it.
    bool foundByRefresh = false;
    // Without an item: whether a project holds the path, whether the batch
    // has asked to refresh that project already, and whether the path lies
    // in a folder the project skips.
    bool inProject = false;
    bool projectRefreshAsked = false;
    bool inSkippedFolder = false;
};

// A file of the model at exactly the path (shadow items left out), asked
// for when the path is what a build left or is writing.
struct BuildWriteFacts {
    bool fileThere = false;
    // The file is its own output: its own steps rewrite it in place (an
    // optimised image).
    bool outputIsItself = false;
};

// Where a renamed item went, by its bookmark.
struct WhereItWentFacts {
    bool resolved = false;
    // Still at the reported path.
    bool samePath = false;
    // A file renamed onto another file the model knows at its new name.
    bool ontoKnownFile = false;
    // The new place is one its project indexes.
    bool indexedThere = false;
};

struct ChangeFacts {
    std::uint64_t flags = 0;
    std::string path;
    // The model's main context is there to act in.
    bool modelOpen = false;
    // The batch knows of items that refreshes ended since found new.
    bool batchHasItemsFoundByRefresh = false;
    RefreshHold refreshHold = RefreshHold::none;
    // The batch, or one shortly before whose window is still open, handled
    // the path, and the file is as it was then.
    bool handled = false;
    // The path was told to be skipped once.
    bool skipped = false;
    // A build's run left the file as it is now.
    bool leftByABuild = false;
    // A running build is writing to the path.
    bool activeOutput = false;

    // Gathered when classifyChange asks for them (see ChangeFact).
    std::optional<ChangedItemFacts> item;
    std::optional<OnDisk> onDisk;
    std::optional<BuildWriteFacts> buildWrite;
    std::optional<WhereItWentFacts> whereItWent;
    // Whether the batch reports an item of the path's project renamed
    // (other than a file written anew at its name).
    std::optional<bool> projectHasRenamedItems;
};

// A fact classifyChange needs before it can decide.
enum class ChangeFact { item, onDisk, buildWrite, whereItWent, projectHasRenamedItems };

// Before its action, an item leaving its name has what imports it built;
// one gone for good has its runs ended too.
enum class Leaving { no, moved, gone };

struct ChangeAction {
    enum class Kind {
        pass,                     // nothing to do
        keepForRefresh,           // kept by the folder being refreshed
        rescanAfterRefresh,       // the folder being refreshed is read again whole
        forgetConfigurationSkip,  // a removed configuration file: skipped once only
        buildWrite,               // a build's write: the file is built (see collect), handled
        configurationFile,        // its content is checked for an edit by hand
        remove,                   // the item goes from the model
        refreshLostChanges,       // changes below were lost: the project is read again
        savedAnew,                // renamed aside and written anew: saved, its bookmark renewed
        lostTrack,                // renamed to nowhere to be found: it leaves its project
        savedInPlace,             // renamed, yet still at its name: saved, handled
        renamedOntoKnownFile,     // an editor's temporary file renamed over: that file saved
        followRename,             // renamed inside its project: followed there
        leftProject,              // moved out of its project or into a skipped folder
        refreshProject,           // new, while the batch renames the project's items
        takeIn,                   // new: taken into the model on its own
        saved,                    // a known file saved in place
    };
    Kind kind = Kind::pass;
    Leaving leaving = Leaving::no;
    // For buildWrite and savedInPlace: whether the file itself is built.
    bool collect = false;

    friend bool operator==(const ChangeAction&, const ChangeAction&) = default;
};

// The action for the change, or the fact to gather first.
std::variant<ChangeFact, ChangeAction> classifyChange(const ChangeFacts& facts);

// Paths through a name never indexed (version-control and cache folders,
// our own temporary files), logs and source-map references: their changes
// are never acted on.
bool isIgnoredChangePath(std::string_view path);

}  // namespace pelorin
