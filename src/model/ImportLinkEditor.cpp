/*
 * Creates, moves and deletes the links in a base file's imports, kept in three groups: prepends,
 * appends and the rest. The grouped operations read the current order with grouped, place the link
 * with insertClamped and write the positions back with storeOrder. The absolute-index form skips
 * the regrouping and moves just the new link. A grouped insert can set the linked file's output
 * action to ignore, and deleting the last link to a file hands it to the restorer callback.
 */
#include "model/ImportLinkEditor.h"

#include <algorithm>
#include <array>

#include "model/Entities.h"
#include "model/LPModelController.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

constexpr std::int64_t kPrepend = 0;
constexpr std::int64_t kAppend = 1;

// Any type other than 0 or 1 falls into the last group, as does a link without a type, since
// grouped reads that as 2.
int groupOf(std::int64_t type) { return type == kPrepend ? 0 : type == kAppend ? 1 : 2; }

// The base file's links split by group, in `imports` order, leaving out `skip`.
std::array<std::vector<LPImportLink*>, 3> grouped(LPFile* base, LPImportLink* skip) {
    std::array<std::vector<LPImportLink*>, 3> groups;
    for (LPImportLink* link : base->imports())
        if (link && link != skip && !link->isDeleted()) groups[groupOf(link->type().value_or(2))].push_back(link);
    return groups;
}

// An index past the end means the end: index 7 in a group of 3 inserts at 3. Without the clamp the
// iterator would run out of the vector.
void insertClamped(std::vector<LPImportLink*>& group, LPImportLink* link, std::size_t index) {
    group.insert(group.begin() + static_cast<std::ptrdiff_t>(std::min(index, group.size())), link);
}

void storeOrder(LPFile* base, const std::array<std::vector<LPImportLink*>, 3>& groups) {
    // The position runs on across the groups, so after two prepends the first append gets position
    // 2.
    std::size_t position = 0;
    for (const auto& group : groups)
        for (LPImportLink* link : group) base->moveInMany(LPFile::slot_imports, link, position++);
}

LPImportLink* makeLink(LPFile* base, LPFile* linked, int type, bool follow) {
    LPImportLink* link = base->context()->insert<LPImportLink>();
    if (!link) return nullptr;
    link->setLinkedFile(linked);
    link->setCreatedInApp(true);
    link->setFollowForSyntaxChecking(follow);
    link->setType(std::int64_t{type});
    link->setParentProject(base->parentProject());
    link->setBaseFile(base);  // appended to the end of the base file's imports
    return link;
}

// With several links to one file the first in imports order wins, so destroying or moving affects
// one link per call.
LPImportLink* firstLinkTo(LPFile* base, LPFile* linked) {
    for (LPImportLink* link : base->imports())
        if (link && !link->isDeleted() && link->linkedFile() == linked) return link;
    return nullptr;
}

bool userChoseOutputAction(LPFile* file) { return file->outputFlagsHas(OutputFlag::actionChosenByUser); }

}  // namespace

bool ImportLinkEditor::createOrderedImportLink(LPFile* base, LPFile* linked, int type, std::size_t typeRelativeIndex,
                                                bool followForSyntaxChecking) {
    if (!base || !base->context()) return false;
    // The groups must be read before makeLink, which appends the new link to the imports; read
    // later, they would hold it twice after the insert.
    auto groups = grouped(base, nullptr);
    LPImportLink* link = makeLink(base, linked, type, followForSyntaxChecking);
    if (!link) return false;
    insertClamped(groups[groupOf(type)], link, typeRelativeIndex);
    storeOrder(base, groups);
    if (linked && !userChoseOutputAction(linked)) linked->setOutputAction(OutputAction::ignore);
    return true;
}

bool ImportLinkEditor::createOrderedImportLinkAtIndex(LPFile* base, std::size_t absoluteIndex, LPFile* linked,
                                                       int type, bool followForSyntaxChecking) {
    if (!base || !linked || !base->context()) return false;
    LPImportLink* link = makeLink(base, linked, type, followForSyntaxChecking);
    if (!link) return false;
    // The new link is already the last import, so the size is at least 1 and an index at or beyond
    // its place needs no move.
    std::size_t last = base->imports().size() - 1;
    if (absoluteIndex < last) base->moveInMany(LPFile::slot_imports, link, absoluteIndex);
    return true;
}

bool ImportLinkEditor::destroyOrderedImportLink(LPFile* base, LPFile* linked) {
    if (!base || !linked || !base->context()) return false;
    if (LPImportLink* link = firstLinkTo(base, linked)) {
        ObjectContext* context = base->context();
        context->deleteObject(link);
        // The deletion is processed before importedBy is read, so that the link just removed does
        // not count as a remaining import.
        context->processPendingChanges();
        bool stillImported = false;
        for (LPImportLink* l : linked->importedBy())
            if (l && !l->isDeleted()) stillImported = true;
        if (!stillImported && !userChoseOutputAction(linked) && restoreAutomaticOutputAction_)
            restoreAutomaticOutputAction_(linked);
    }
    // Having no link to delete also counts as success.
    return true;
}

bool ImportLinkEditor::updateImportsOrder(LPFile* base, LPFile* linked, std::size_t typeRelativeIndex, int newType) {
    if (!base || !linked) return false;
    LPImportLink* link = firstLinkTo(base, linked);
    if (!link) {
        c_.log("LPModelController could not move the import link from " + base->inputFullPath().value_or("") + " to " +
               linked->inputFullPath().value_or("") + " because the first file does not import the second.");
        return false;
    }
    // The moved link is left out, so the index counts the other links: moving a to 1 in a, b, c
    // gives b, a, c.
    auto groups = grouped(base, link);
    link->setType(std::int64_t{newType});
    insertClamped(groups[groupOf(newType)], link, typeRelativeIndex);
    storeOrder(base, groups);
    return true;
}

}  // namespace pelorin
