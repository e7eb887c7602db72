#pragma once
// One build step of the Build Steps editor, drawn as a rounded box with an
// arrow pointing down to the next step: the expansion toggle, the title
// (edited in place, stored as the step's name) and the delete cross; when
// expanded, a process-items step lists its items with a remove cross each
// and an add button, and a run-script step shows its script in a code
// editor that writes to the step's script as it is typed. The cell calls
// its owner for every change of the model other than the title and the
// script text. The box can be dragged by its header; the drag carries the
// step's identifier as text.
#include <QWidget>
#include <functional>

#include "ui/kit/RowDragStarter.h"

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace pelorin {

class CodeTextView;
class LPBuildStep;
class LPFilesystemItem;
class XButton;

class BuildStepCell : public QWidget {
    Q_OBJECT
  public:
    struct Owner {
        std::function<void(BuildStepCell*)> toggleExpansion;
        std::function<void(BuildStepCell*)> deleteStep;
        std::function<void(BuildStepCell*)> addItems;
        std::function<void(BuildStepCell*, LPFilesystemItem*)> removeItem;
        // After the script text was typed or pasted (already stored).
        std::function<void(BuildStepCell*)> scriptChanged;
        // The user approved the script shown, as it is.
        std::function<void(BuildStepCell*)> approveScript;
        // Whether a drag may start now (not while the model is busy).
        std::function<bool()> canDrag;
    };

    BuildStepCell(LPBuildStep* step, Owner owner, QWidget* parent = nullptr);

    LPBuildStep* step() const { return step_; }
    QLineEdit* titleField() const { return title_; }
    QToolButton* expansionButton() const { return expansion_; }
    XButton* deleteButton() const { return delete_; }
    CodeTextView* scriptView() const { return script_; }
    QToolButton* addItemsButton() const { return addItems_; }
    // Shown above a script that came with the configuration file and was
    // not approved here: it does not run until approved.
    QWidget* approvalBanner() const { return approval_; }
    // A run-script step whose script is switched off for want of approval
    // (the placeholder and an empty script need none).
    static bool awaitsApproval(const LPBuildStep* step);
    // The entries of an expanded process-items step, one per item, as shown.
    QStringList itemTitles() const;
    // How an item of a process-items step reads: its path below the
    // project without the slashes at either end, "[Unknown File]" without
    // one.
    static QString itemTitle(const LPFilesystemItem* item);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void buildBody(QVBoxLayout* layout);

    LPBuildStep* step_;
    Owner owner_;
    QLineEdit* title_ = nullptr;
    QToolButton* expansion_ = nullptr;
    XButton* delete_ = nullptr;
    CodeTextView* script_ = nullptr;
    QToolButton* addItems_ = nullptr;
    QWidget* approval_ = nullptr;
    QStringList itemTitles_;
    RowDragStarter drag_;
};

}  // namespace pelorin
