#pragma once
// The list of a script's prepended or appended files. Files dragged from
// the files list are dropped onto it to become links of the selected file;
// rows dragged between the two lists move their link; Delete or Backspace,
// the right-click menu's "Remove Link" and dragging a row out of both lists
// remove links made by hand. What a drop may do and does is
// the pane's (the handlers below); the list only reports. Main thread.
#include <QStringList>

#include <functional>
#include <memory>

#include "ui/inspectors/options/LinkedFilesListView.h"
#include "ui/inspectors/options/ScriptLinkRules.h"

class QMenu;

namespace pelorin {

class ScriptLinkListView : public LinkedFilesListView {
    Q_OBJECT
public:
    struct Handlers {
        // Whether dropping these paths from that source may go ahead.
        std::function<bool(ScriptLinkDragSource, const QStringList& paths)> canDrop;
        // Makes (or moves) the links; answers whether every path worked.
        std::function<bool(ScriptLinkDragSource, const QStringList& paths, int row, int draggedRow)> drop;
        // Removes the links of these rows (made by hand only).
        std::function<void(const std::vector<int>& rows)> remove;
    };

    explicit ScriptLinkListView(QWidget* parent = nullptr);
    void setHandlers(Handlers handlers);

    // Drops the files at these paths as from the files list, at `row`.
    Q_INVOKABLE bool dropFilesFromFilesList(const QStringList& paths, int row);

    // The menu a right click on `row` shows, with `row` then the only
    // selected row; none for a row that is not a link made by hand.
    std::unique_ptr<QMenu> contextMenuForRow(int row);
    // A drag of `row` ended on `target` (null: outside the application):
    // anywhere but on a link list, the row's link is removed.
    void dragEnded(const QObject* target, int row);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragFinished(const QObject* target, int row) override { dragEnded(target, row); }

private:
    ScriptLinkDragSource sourceOf(const QDropEvent* event) const;
    static QStringList pathsOf(const QDropEvent* event);
    int dropRow(const QDropEvent* event) const;

    Handlers handlers_;
};

}  // namespace pelorin
