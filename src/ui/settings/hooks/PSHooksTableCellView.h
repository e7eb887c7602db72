#pragma once
// One hook of the Hooks page in a rounded box: the row (expansion toggle,
// on/off switch, name, shell, approval state, remove cross) and, while the
// hook is expanded, its condition editor and its script in a code editor.
// The script shown is exactly the text that runs. Edits go straight to the
// hook; the owner is told of removals, expansion and every edit. The row
// can be dragged; the drag carries the hook's identifier as text.
#include <QWidget>
#include <functional>

#include "ui/kit/RowDragStarter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace pelorin {

class CodeTextView;
class EditableHook;
class HookConditionEditor;
class XButton;

class PSHooksTableCellView : public QWidget {
    Q_OBJECT
  public:
    struct Owner {
        std::function<void(PSHooksTableCellView*)> remove;
        std::function<void(PSHooksTableCellView*)> toggleExpansion;
        std::function<void(PSHooksTableCellView*)> edited;
        // Whether the hook's script waits for the user's approval.
        std::function<bool(const EditableHook&)> awaitsApproval;
        std::function<bool()> canDrag;
    };

    PSHooksTableCellView(EditableHook& hook, Owner owner, QWidget* parent = nullptr);

    EditableHook& hook() const { return hook_; }
    QLineEdit* nameField() const { return name_; }
    QCheckBox* enabledCheckBox() const { return enabled_; }
    QComboBox* scriptTypePopUp() const { return scriptType_; }
    QToolButton* expansionButton() const { return expansion_; }
    XButton* removeButton() const { return remove_; }
    QLabel* approvalLabel() const { return approval_; }
    // Present while expanded.
    HookConditionEditor* predicateEditor() const { return predicate_; }
    CodeTextView* scriptSourceTextView() const { return script_; }

    // Shows the approval state again (after the hook changed).
    void updateApprovalState();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void edited();

    EditableHook& hook_;
    Owner owner_;
    QToolButton* expansion_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* scriptType_ = nullptr;
    QLabel* approval_ = nullptr;
    XButton* remove_ = nullptr;
    HookConditionEditor* predicate_ = nullptr;
    CodeTextView* script_ = nullptr;
    RowDragStarter drag_;
};

}  // namespace pelorin
