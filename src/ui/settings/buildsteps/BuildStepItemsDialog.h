#pragma once
// The sheet in which the files and folders of a process-items step are
// chosen: the project's folders and files as a tree, filtered by a search
// field. Every file can be chosen; a folder only when the project skips it
// (it is not indexed) and it is not the active build folder. Main thread.
#include <QDialog>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelorin {

class LPFilesystemItem;
class LPProject;

class BuildStepItemsDialog : public QDialog {
    Q_OBJECT
  public:
    BuildStepItemsDialog(LPProject* project, QWidget* parent = nullptr);

    // Asks modally; none when cancelled.
    static std::vector<LPFilesystemItem*> chooseItems(LPProject* project, QWidget* parent);
    // Whether the item can be added to a step of the project.
    static bool isSelectable(const LPFilesystemItem* item, const LPProject* project);

    std::vector<LPFilesystemItem*> selectedItems() const;
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* searchField() const { return search_; }

  private:
    void fill(QTreeWidgetItem* parent, LPFilesystemItem* item);
    void filter(const QString& text);

    LPProject* project_;
    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
};

}  // namespace pelorin
