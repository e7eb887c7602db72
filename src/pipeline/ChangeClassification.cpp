#include "pipeline/ChangeClassification.h"

#include <algorithm>
#include <array>

#include "indexing/FolderChange.h"
#include "pipeline/ConfigurationFileDigests.h"
#include "platform/AsciiCase.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/StagedFileName.h"
#include "shared/NeverIndexedNames.h"

namespace pelorin {

namespace {

using Kind = ChangeAction::Kind;

constexpr std::array<std::string_view, 2> ignoredSuffixes = {".tmp", ".png.bak"};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool has(std::uint64_t flags, std::uint64_t bits) { return (flags & bits) == bits; }

ChangeAction act(Kind kind, Leaving leaving = Leaving::no) { return {kind, leaving, false}; }

ChangeAction collecting(Kind kind, bool collect) { return {kind, Leaving::no, collect}; }

// Changes below a folder being refreshed wait for its end. An item leaving
// its name meanwhile is gone from the model, or followed to its new name
// and unlinked, once the refresh ends: what imports it is found now, while
// its links are there.
std::variant<ChangeFact, ChangeAction> heldForRefresh(const ChangeFacts& f) {
    Leaving leaving = Leaving::no;
    if (f.modelOpen && (f.flags & (FolderChangeFlagItemRemoved | FolderChangeFlagItemRenamed))) {
        if (!f.item) return ChangeFact::item;
        if (f.item->found) {
            if (!f.onDisk) return ChangeFact::onDisk;
            if (*f.onDisk == OnDisk::absent || *f.onDisk == OnDisk::unreadable)
                leaving = (f.flags & FolderChangeFlagItemRemoved) ? Leaving::gone : Leaving::moved;
        }
    }
    switch (f.refreshHold) {
        case RefreshHold::keeps:
            return act(Kind::keepForRefresh, leaving);
        case RefreshHold::overflows:
            return act(Kind::rescanAfterRefresh, leaving);
        default:
            return act(Kind::pass, leaving);
    }
}

// A renamed item the model knows.
std::variant<ChangeFact, ChangeAction> renamedItem(const ChangeFacts& f) {
    const ChangedItemFacts& item = *f.item;
    if (item.isFile) {
        // Moved aside (an editor's backup) and written anew at its name.
        if (!f.onDisk) return ChangeFact::onDisk;
        if (*f.onDisk == OnDisk::regularFile) return act(Kind::savedAnew);
    }
    if (!f.whereItWent) return ChangeFact::whereItWent;
    const WhereItWentFacts& went = *f.whereItWent;
    // Nowhere to be found: it left the watched folders.
    if (!went.resolved) return item.isShadow ? act(Kind::pass) : act(Kind::lostTrack, Leaving::gone);
    if (went.samePath) return collecting(Kind::savedInPlace, item.isFile);
    if (went.ontoKnownFile) return act(Kind::renamedOntoKnownFile);
    if (item.isShadow || went.indexedThere) return act(Kind::followRename, Leaving::moved);
    return act(Kind::leftProject, Leaving::gone);
}

// Whether a path without an item may be taken in as new.
bool mayTakeIn(const ChangedItemFacts& item) {
    return item.inProject && !item.projectRefreshAsked && !item.inSkippedFolder;
}

}  // namespace

bool isIgnoredChangePath(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view component = path.substr(start, slash - start);
        if (isNeverIndexedName(component)) return true;
        if (!component.empty()) last = component;
        start = slash + 1;
    }
    return equalsIgnoringASCIICase(last, "debug.log") ||
           last.find("-pn-source-map-reference") != std::string_view::npos;
}

std::variant<ChangeFact, ChangeAction> classifyChange(const ChangeFacts& f) {
    const std::uint64_t flags = f.flags;
    if (f.batchHasItemsFoundByRefresh && f.modelOpen) {
        if (!f.item) return ChangeFact::item;
        if (f.item->found && f.item->foundByRefresh) return act(Kind::pass);
    }
    if (f.refreshHold != RefreshHold::none) return heldForRefresh(f);

    if (f.handled) return act(Kind::pass);
    const std::string name = lastPathComponent(f.path);
    if (std::any_of(ignoredSuffixes.begin(), ignoredSuffixes.end(),
                    [&](std::string_view suffix) { return endsWith(f.path, suffix); }))
        return act(Kind::pass);
    // Our own temporary files (a configuration file being written, an
    // output staged beside its place).
    if (AtomicFile::isTemporaryFileName(name) || StagedFileName::writerOf(name)) return act(Kind::pass);
    const bool configurationFile = ConfigurationFileDigests::isConfigurationFileName(name);
    if (f.skipped) {
        // A configuration file we removed (its content could not be taken
        // as known): skipped once, so that one made by hand later is
        // noticed.
        return act(configurationFile ? Kind::forgetConfigurationSkip : Kind::pass);
    }
    if (f.leftByABuild || f.activeOutput) {
        // A build's output: what imports it is built. A source its own
        // steps rewrote in place (an optimised image) is as the build left
        // it: nothing to do. An output new to the model is taken in below
        // like any new file, linked to the file that makes it.
        if (!f.buildWrite) return ChangeFact::buildWrite;
        if (f.buildWrite->fileThere)
            return collecting(Kind::buildWrite, !f.leftByABuild || !f.buildWrite->outputIsItself);
        if (!f.modelOpen || !(flags & (FolderChangeFlagItemCreated | FolderChangeFlagItemRenamed)))
            return act(Kind::pass);
    }
    if (isIgnoredChangePath(f.path)) return act(Kind::pass);
    if (configurationFile) return act(Kind::configurationFile);
    if (!f.modelOpen) return act(Kind::pass);

    if (!f.item) return ChangeFact::item;
    const ChangedItemFacts& item = *f.item;
    if (flags & FolderChangeFlagItemRemoved)
        return item.found ? act(Kind::remove, Leaving::gone) : act(Kind::pass);
    // Changes below the path were lost (the kernel's queue overflowed, or a
    // folder could not be watched): the project is brought up to date the
    // way a changed root is.
    if (flags & (FolderChangeFlagRootChanged | FolderChangeFlagMustScanSubDirs))
        return act(Kind::refreshLostChanges);
    if ((flags & FolderChangeFlagItemRenamed) &&
        (flags & (FolderChangeFlagItemIsFile | FolderChangeFlagItemIsDir))) {
        if (item.found) return renamedItem(f);
        if (!mayTakeIn(item)) return act(Kind::pass);
        if (!f.onDisk) return ChangeFact::onDisk;
        if (*f.onDisk == OnDisk::absent) return act(Kind::pass);
        // Where an item of the project went, the project is refreshed
        // (which follows the item) rather than the place it went to taken
        // in as new.
        if (!f.projectHasRenamedItems) return ChangeFact::projectHasRenamedItems;
        return act(*f.projectHasRenamedItems ? Kind::refreshProject : Kind::takeIn);
    }
    if (flags & FolderChangeFlagItemCreated) {
        if (item.found) return act(item.isFile ? Kind::saved : Kind::pass);
        return act(mayTakeIn(item) ? Kind::takeIn : Kind::pass);
    }
    if (has(flags, FolderChangeFlagItemIsFile | FolderChangeFlagItemModified) && item.found && item.isFile)
        return act(Kind::saved);
    return act(Kind::pass);
}

}  // namespace pelorin
