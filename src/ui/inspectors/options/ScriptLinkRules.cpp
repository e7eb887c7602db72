/*
 * Answers the questions a drag onto a script's prepend or append table raises: may it hover, why
 * is the drop refused, is the new link syntax checked, and which row does a moved link get. The
 * functions keep no state and read the links from both ends, through imports() of the importing
 * file and importedBy() of the imported one. The hover rule looks at direct links only, while
 * loops through other files are found by scriptLinkConflict, which walks them with collectImports.
 */
#include "ui/inspectors/options/ScriptLinkRules.h"

#include <algorithm>
#include <cctype>

#include "model/Entities.h"

namespace pelorin {

namespace {

// Whether a file of `dropped` kind may be prepended or appended to one of
// `selected` kind: a CoffeeScript file takes CoffeeScript and JavaScript, a
// literate CoffeeScript file only its own kind, any other file JavaScript.
bool takesKind(LPFileType selected, LPFileType dropped) {
    if (selected == LPFileTypeCoffeeScript)
        return dropped == LPFileTypeCoffeeScript || dropped == LPFileTypeJavaScript;
    if (selected == LPFileTypeLiterateCoffeeScript) return dropped == LPFileTypeLiterateCoffeeScript;
    return dropped == LPFileTypeJavaScript;
}

std::string quotedName(const LPFile* file) {
    const std::optional<std::string> name = file ? file->inputFilename() : std::nullopt;
    return "\"" + (name ? *name : std::string("Unknown File")) + "\"";
}

}  // namespace

bool scriptLinkDropAllowed(ScriptLinkDragSource source, const LPFile* selected, const LPFile* dropped, bool valid) {
    switch (source) {
    case ScriptLinkDragSource::other:
        return false;
    case ScriptLinkDragSource::linkTable:
        if (!selected || !dropped) return valid;
        // The first link to the dropped file decides, without regard to `valid`: a move that
        // enters as false becomes true here for a link made by hand. An unset flag counts as not
        // made by hand.
        for (LPImportLink* link : selected->imports()) {
            if (link->linkedFile() == dropped) return link->createdInApp().value_or(false);
        }
        return valid;
    case ScriptLinkDragSource::filesList:
        if (!selected || !dropped) return valid;
        // A missing type becomes LPFileTypeNone, which takesKind refuses as a dropped file; a
        // selected file without a type takes JavaScript.
        if (!takesKind(selected->fileType().value_or(LPFileTypeNone),
                       dropped->fileType().value_or(LPFileTypeNone)))
            return false;
        if (dropped == selected) return false;
        for (LPImportLink* link : selected->imports()) {
            if (link->linkedFile() == dropped) return false;
        }
        return valid;
    }
    return false;
}

// Walks depth first, with `into` doubling as the visited set. `file` itself is not added at the
// start, so it ends up in the set only when some chain leads back to it. Files already in `into`
// on entry are not followed again; pass an empty set for a complete answer.
void collectImports(const LPFile* file, std::set<const LPFile*>& into) {
    if (!file) return;
    for (LPImportLink* link : file->imports()) {
        const LPFile* linked = link->linkedFile();
        if (!linked || !into.insert(linked).second) continue;
        collectImports(linked, into);
    }
}

std::optional<std::string> scriptLinkConflict(const LPFile* selected, const LPFile* dropped) {
    if (!selected || !dropped) return std::nullopt;
    std::optional<std::string> message;
    std::set<const LPFile*> imported;
    collectImports(dropped, imported);
    const std::string loopStart = quotedName(selected) + " cannot import " + quotedName(dropped) + " because " +
                                  quotedName(dropped) + " imports a file which already imports " + quotedName(selected);
    if (const LPFile* creator = dropped->createdByFile()) {
        message = "The file you're dragging, " + quotedName(dropped) + ", is created when " + quotedName(creator) +
                  " is processed. It cannot be imported into other files.";
    } else if (imported.count(selected)) {
        message = loopStart +
                  ". If your proposed link were established, an infinite loop would be created when the files are "
                  "processed.";
    }
    // A direct import of `selected` by `dropped` also puts it in `imported`, so this check comes
    // last and replaces the more general message.
    for (LPImportLink* link : selected->importedBy()) {
        if (link->baseFile() == dropped) {
            message = loopStart +
                      ". If the two files imported each other, an infinite loop would be created when the files are "
                      "processed.";
            break;
        }
    }
    return message;
}

bool scriptLinkFollowsForSyntaxChecking(const LPFile* dropped) {
    const std::optional<std::string> path = dropped ? dropped->inputAbbreviatedPath() : std::nullopt;
    if (!path) return true;
    std::string lower = *path;
    // std::tolower is undefined for negative values, so each char goes in as unsigned; bytes of
    // non-ASCII names would otherwise be negative where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("node_modules") == std::string::npos;
}

// `dropRow` counts rows with the dragged one still in place. Row 1 dropped at 3 lands at 2,
// because taking it out moves the rows below it up. The subtraction cannot wrap: a smaller dragged
// row means `dropRow` is at least 1.
std::size_t scriptLinkMoveIndex(std::size_t dropRow, bool sameTable, std::optional<std::size_t> draggedRow) {
    if (sameTable && draggedRow && *draggedRow < dropRow) return dropRow - 1;
    return dropRow;
}

}  // namespace pelorin
