#pragma once
// The Build Steps editor, the command pane's build child: the current
// project's build steps in the order a whole-project build runs them, each
// a BuildStepCell, then the add-step row (a plus button whose menu offers
// "Process Certain Files" and "Run a Script"). Steps are reordered by
// dragging a box onto another place; the "Build Project" button of its
// accessory builds the project. The list follows the current project and
// is read again after each refresh of the model. Main thread.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/EntityID.h"
#include "platform/Subscription.h"

class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pelorin {

class BuildStepCell;
class LPBuildStep;
class LPFilesystemItem;
class ModelController;
class LPProject;
template <typename T>
class Observable;

class BuildStepsPane : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<LPProject*()> currentProject;
        // Changes whenever the current project does (may be null).
        Observable<ObjectID>* currentProjectChanges = nullptr;
        // Starts a whole-project build of the project.
        std::function<void(LPProject*)> buildProject;
        // Lets the user choose files and folders of the project for a
        // process-items step; none when cancelled.
        std::function<std::vector<LPFilesystemItem*>(LPProject*, QWidget* parent)> chooseItems;
    };

    BuildStepsPane(ModelController& modelController, Services services, QWidget* parent = nullptr);
    ~BuildStepsPane() override;

    QWidget* accessoryView() const { return accessory_; }

    // Reads the current project's steps again and rebuilds the rows.
    void reload();
    const std::vector<LPBuildStep*>& steps() const { return steps_; }
    // The row widgets: one cell per step, in order.
    std::vector<BuildStepCell*> cells() const;
    QWidget* addStepRow() const { return addRow_; }
    QToolButton* addStepButton() const { return addButton_; }
    QPushButton* buildProjectButton() const { return buildButton_; }

    // The menu's actions: a new step of the type (0 or 2; anything else
    // does nothing) below the last one, where the add-step row is, shown
    // open; the alert when the model controller refuses.
    void addBuildStep(std::int64_t type);
    // Moves the dragged step (by identifier) above drop row `row` (the
    // add-step row is the last); the alert when no step has it. Returns
    // whether it moved.
    bool acceptDrop(const std::string& uuid, int row);
    // The drop row for a drop at height `y` of the list: the row whose box
    // the point is above the middle of, or the add-step row below them all.
    int dropRowAt(int y) const;
    void buildProject();
    void showHelp();

    // The height the cell of this step should have.
    static int rowHeight(const LPBuildStep* step);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Column;
    void toggleExpansion(BuildStepCell* cell);
    void deleteStep(BuildStepCell* cell);
    void addItems(BuildStepCell* cell);
    void removeItem(BuildStepCell* cell, LPFilesystemItem* item);
    void approveScript(LPBuildStep* step);
    void reloadLater();

    ModelController& model_;
    Services services_;
    // Shown in the command pane's bar, which owns it from then on.
    QPointer<QWidget> accessory_;
    QPushButton* buildButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    Column* column_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QWidget* addRow_ = nullptr;
    QToolButton* addButton_ = nullptr;
    std::vector<LPBuildStep*> steps_;
    std::vector<BuildStepCell*> cells_;
    Subscription projectSubscription_;
    Subscription refreshSubscription_;
    bool reloadPosted_ = false;
};

}  // namespace pelorin
