#pragma once
// The rules of the prepend and append tables of a script pane: which
// dropped files may become links of the selected file, what a drop that
// would make a loop (or import another file's output) is told, where a
// moved link lands, and whether a new link is checked for syntax.
//
// Pure functions over model objects of one context; main thread.
#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace pelorin {

class LPFile;

// Where a drag onto a prepend or append table comes from.
enum class ScriptLinkDragSource { linkTable, filesList, other };

// Whether a drop may go ahead while it hovers (the rules the table checks
// before the drop): a file from the files list must be of a kind the
// selected file takes (a JavaScript file; for a CoffeeScript file also a
// CoffeeScript file; for a literate CoffeeScript file only its own kind),
// not the selected file, and not linked by it yet (whatever the link's
// type); a row of a link table moves only a link made by hand. A dragged
// path that names no file of the model, or no selected file, leaves the
// answer as it was (`valid` on entry).
bool scriptLinkDropAllowed(ScriptLinkDragSource source, const LPFile* selected, const LPFile* dropped, bool valid);

// Every file `file` takes in, directly or through others, following links
// of every type; each file once, so loops end.
void collectImports(const LPFile* file, std::set<const LPFile*>& into);

// Why `dropped` cannot be linked into `selected`, in words for the user;
// none when it can. Checked when the drop is accepted.
std::optional<std::string> scriptLinkConflict(const LPFile* selected, const LPFile* dropped);

// A new link follows its file for syntax checking unless the file lies
// in a node_modules folder (in any case of letters).
bool scriptLinkFollowsForSyntaxChecking(const LPFile* dropped);

// The index among the links of its type that a moved link gets: the drop
// row, one less when the link moves down within its own table.
std::size_t scriptLinkMoveIndex(std::size_t dropRow, bool sameTable, std::optional<std::size_t> draggedRow);

}  // namespace pelorin
