/*
 * Builds the widgets for one hook and carries each change a user makes back into it. A control's
 * signal handler writes to the hook, then calls edited(), which tells the owner first and
 * refreshes the approval label second. The hook's expanded flag is read only while the cell is
 * constructed, so a toggle click just notifies the owner, and showing the other state takes a new
 * cell. The hook is held by reference and must outlive the cell.
 */
#include "ui/settings/hooks/PSHooksTableCellView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/CodeTextView.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/XButton.h"
#include "ui/settings/hooks/EditableHook.h"
#include "ui/settings/hooks/HookConditionEditor.h"

namespace pelorin {

PSHooksTableCellView::PSHooksTableCellView(EditableHook& hook, Owner owner, QWidget* parent)
    : QWidget(parent), hook_(hook), owner_(std::move(owner)) {
    setObjectName("rootCellView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    expansion_ = new QToolButton(this);
    expansion_->setObjectName("expansionButton");
    expansion_->setArrowType(hook.expanded() ? Qt::DownArrow : Qt::RightArrow);
    expansion_->setAutoRaise(true);
    expansion_->setFixedSize(18, 18);
    connect(expansion_, &QToolButton::clicked, this, [this] {
        // Each owner callback may be left empty; calling an empty std::function throws, hence the
        // test before every call.
        if (owner_.toggleExpansion) owner_.toggleExpansion(this);
    });
    row->addWidget(expansion_);

    enabled_ = new QCheckBox(this);
    enabled_->setObjectName("enabledCheckBox");
    enabled_->setToolTip("Run this hook");
    enabled_->setChecked(hook.enabled());
    // clicked comes from the user's action and not from setChecked(), so filling in the initial
    // state is never reported as an edit.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        hook_.setEnabled(on);
        edited();
    });
    row->addWidget(enabled_);

    name_ = new QLineEdit(QString::fromStdString(hook.name()), this);
    name_->setObjectName("nameTextField");
    name_->setPlaceholderText("Untitled Hook");
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        const std::string text = name_->text().toStdString();
        // editingFinished also fires when the field merely loses focus. Pressing Return and then
        // tabbing away gives two signals, but only the first finds a changed name and counts as an
        // edit.
        if (text == hook_.name()) return;
        hook_.setName(text);
        edited();
    });
    row->addWidget(name_, 1);

    scriptType_ = new QComboBox(this);
    scriptType_->setObjectName("scriptTypePopUp");
    scriptType_->addItem("/bin/sh", 1);
    scriptType_->addItem("/bin/zsh", 2);
    // A type other than 1 or 2 gets an item of its own: 5 adds "Cannot run here (5)". Without it
    // findData() would return -1 and the box would show nothing for that hook.
    if (scriptType_->findData(static_cast<int>(hook.scriptType())) < 0)
        scriptType_->addItem(QString("Cannot run here (%1)").arg(hook.scriptType()),
                             static_cast<int>(hook.scriptType()));
    scriptType_->setCurrentIndex(scriptType_->findData(static_cast<int>(hook.scriptType())));
    // activated is sent only for a user's choice, but also when the same item is picked again, so
    // that counts as an edit too.
    connect(scriptType_, &QComboBox::activated, this, [this](int) {
        hook_.setScriptType(scriptType_->currentData().toInt());
        edited();
    });
    row->addWidget(scriptType_);

    approval_ = new QLabel("Awaiting approval", this);
    approval_->setObjectName("approvalLabel");
    approval_->setToolTip(
        "This hook's script came with the project's configuration file and was not approved on this "
        "computer. It "
        "does not run until you read it and switch the hook on.");
    LookFollower::paint(approval_, {{QPalette::WindowText, &Palette::warningTextColor}});
    row->addWidget(approval_);

    remove_ = new XButton(this);
    remove_->setObjectName("removeHookButton");
    remove_->setToolTip("Remove this hook");
    connect(remove_, &XButton::clicked, this, [this] {
        if (owner_.remove) owner_.remove(this);
    });
    row->addWidget(remove_);
    layout->addLayout(row);

    if (hook.expanded()) {
        auto* detail = new QWidget(this);
        detail->setObjectName("expandedCellView");
        auto* d = new QVBoxLayout(detail);
        d->setContentsMargins(24, 0, 0, 0);
        d->setSpacing(6);
        predicate_ = new HookConditionEditor(detail);
        // Loaded before the handler is attached, so filling the editor cannot come back as a
        // change. The script below follows the same order.
        predicate_->setCondition(hook.condition());
        predicate_->setChangeHandler([this](const Predicate& p) {
            hook_.setCondition(p);
            edited();
        });
        d->addWidget(predicate_);
        auto* scriptTitle = new QLabel("Script (exactly this text runs, in the project's folder):", detail);
        LookFollower::paint(scriptTitle, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
        d->addWidget(scriptTitle);
        script_ = new CodeTextView(detail);
        script_->setPlainText(QString::fromStdString(hook.script()));
        script_->setMinimumHeight(120);
        connect(script_, &CodeTextView::textChanged, this, [this] {
            const std::string text = script_->toPlainText().toStdString();
            // Runs on each text change, not at the end of editing; a signal that leaves the text
            // equal to the stored script is dropped.
            if (text == hook_.script()) return;
            hook_.setScript(text);
            edited();
        });
        d->addWidget(script_);
        layout->addWidget(detail);
    }
    updateApprovalState();
}

void PSHooksTableCellView::edited() {
    // The owner goes first so that whatever it updates in response already counts when
    // awaitsApproval is asked. The cell is used again afterwards, so the owner must not delete it
    // inside this callback.
    if (owner_.edited) owner_.edited(this);
    updateApprovalState();
}

void PSHooksTableCellView::updateApprovalState() {
    // Without an awaitsApproval callback the label stays hidden.
    approval_->setVisible(owner_.awaitsApproval && owner_.awaitsApproval(hook_));
}

void PSHooksTableCellView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette& colours = Palette::current();
    QPainterPath box;
    // A one-pixel pen is centred on its path, so an inset of 1.5 puts the line between 1 and 2
    // pixels from the edge, on whole pixels and clear of the widget's border.
    box.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    p.setPen(QPen(colours.quaternaryLabelColor, 1));
    p.setBrush(colours.appSecondaryPaneBackgroundColor);
    p.drawPath(box);
}

void PSHooksTableCellView::mousePressEvent(QMouseEvent* event) {
    drag_.press(event);
    QWidget::mousePressEvent(event);
}

void PSHooksTableCellView::mouseMoveEvent(QMouseEvent* event) {
    // The base class gets the move only when the drag helper did not take it.
    if (!drag_.move(this, event, owner_.canDrag, [this] { return QString::fromStdString(hook_.uuid()); }))
        QWidget::mouseMoveEvent(event);
}

}  // namespace pelorin
