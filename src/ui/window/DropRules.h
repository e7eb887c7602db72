#pragma once
// What a drag of files and folders onto the main window means: which paths
// it carries (local file addresses of a "text/uri-list"), whether the
// window offers to add them and under which name, and which folders a drop
// adds. A file stands for the folder that holds it; of a folder and a
// folder inside it only the inner one is added. Paths compare exactly.
#include <QString>

#include <string>
#include <vector>

class QMimeData;

namespace pelorin {

class DropRules {
public:
    // What the window shows while a drag is over it: nothing (the drag is
    // refused), or the overlay naming what would be added.
    struct Feedback {
        bool accepted = false;
        // A folder's name, or "N Folder(s)" for several paths.
        QString descriptor;
        bool plural = false;
    };

    // The local paths the drag carries, in order.
    static std::vector<std::string> draggedPaths(const QMimeData& data);
    // The answer to a drag entering the window; `fromInsideApplication`:
    // the drag began in one of the application's own views.
    static Feedback feedbackForDrag(const QMimeData& data, bool fromInsideApplication);
    // The folders a drop adds, innermost only, each once, in path order.
    static std::vector<std::string> foldersToAdd(const QMimeData& data);
    // The descriptor as the overlay shows it: one folder's name in quotes,
    // cut after 31 characters when longer than 30; several as given.
    static QString shownDescriptor(const QString& descriptor, bool plural);
};

}  // namespace pelorin
