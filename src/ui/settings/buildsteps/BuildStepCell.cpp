/*
 * Shows one build step as a box with an arrow to the next: a header with title and buttons and,
 * when the step is expanded, a body that depends on its type. The widgets are made once, in the
 * constructor, from the step's state at that moment. Edits of the title and the script are written
 * straight to the step, while expanding, deleting, approving and changing the item list are passed
 * to the Owner callbacks. Painting and the start of a drag are handled by the cell itself.
 */
#include "ui/settings/buildsteps/BuildStepCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "ui/kit/CodeTextView.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/kit/XButton.h"

namespace pelorin {

namespace {

// A step that does not say counts as collapsed.
bool isExpanded(const LPBuildStep* step) { return step->expanded().value_or(false); }

// An unset type reads as -1, so the comparisons and the switch need no separate check for it.
std::int64_t typeOf(const LPBuildStep* step) { return step->stepType().value_or(-1); }

}  // namespace

// The step must not be null, as it is read at once; the edit handlers and dragging read step_
// again later.
BuildStepCell::BuildStepCell(LPBuildStep* step, Owner owner, QWidget* parent)
    : QWidget(parent), step_(step), owner_(std::move(owner)) {
    // Any type other than the two tested gets the last name, an unset one included.
    setObjectName(typeOf(step) == BuildSteps::runScript             ? "runScriptCellView"
                  : typeOf(step) == BuildSteps::processAllRemaining ? "processRemainingItemsCellView"
                                                                    : "processItemsCellView");
    auto* layout = new QVBoxLayout(this);
    // Inside the box: the arrow's gap below it stays free.
    layout->setContentsMargins(10, 4, 25, 14);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    expansion_ = new QToolButton(this);
    expansion_->setObjectName("expansionButton");
    expansion_->setArrowType(isExpanded(step) ? Qt::DownArrow : Qt::RightArrow);
    expansion_->setAutoRaise(true);
    expansion_->setFixedSize(18, 18);
    expansion_->setToolTip(isExpanded(step) ? "Collapse" : "Expand");
    // Only tells the owner: the arrow and body here stay as built. Each Owner callback may be left
    // empty, hence the test before the call.
    connect(expansion_, &QToolButton::clicked, this, [this] {
        if (owner_.toggleExpansion) owner_.toggleExpansion(this);
    });
    header->addWidget(expansion_);

    title_ = new QLineEdit(QString::fromStdString(step->name().value_or("")), this);
    title_->setObjectName("stepTitleField");
    title_->setFrame(false);
    title_->setPlaceholderText("Untitled Step");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field shows the box behind it; its text keeps the palette's.
    QPalette clear = title_->palette();
    // A palette keeps a colour for each group, so all three must be cleared or the field's
    // background would return when the window loses focus or the field is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        clear.setColor(group, QPalette::Base, Qt::transparent);
    title_->setPalette(clear);
    // Comes on Return as well as on loss of focus. The comparison avoids writing an unchanged
    // name, and an unnamed step left alone does not get an empty name stored.
    connect(title_, &QLineEdit::editingFinished, this, [this] {
        const std::string name = title_->text().toStdString();
        if (step_->name().value_or("") != name) step_->setName(name);
        title_->clearFocus();
    });
    header->addWidget(title_, 1);

    if (awaitsApproval(step)) {
        // Also on a collapsed step: this script does not run yet.
        auto* badge = new QLabel("Awaiting approval", this);
        badge->setObjectName("approvalBadge");
        LookFollower::paint(badge, {{QPalette::WindowText, &Palette::warningTextColor}});
        header->addWidget(badge);
    }
    delete_ = new XButton(this);
    delete_->setObjectName("stepDeleteButton");
    delete_->setToolTip("Delete this step");
    // The step every project keeps cannot be deleted: no cross.
    delete_->setVisible(step->canDelete().value_or(true));
    connect(delete_, &XButton::clicked, this, [this] {
        if (owner_.deleteStep) owner_.deleteStep(this);
    });
    header->addWidget(delete_);
    layout->addLayout(header);

    // A collapsed step gets no body widgets at all, rather than hidden ones.
    if (isExpanded(step)) buildBody(layout);
    // Takes up spare height below, so that the header stays at the top.
    layout->addStretch(1);

}

// Strips slashes at both ends: "/src/css/" becomes "src/css", and "/" alone becomes an empty
// title. A null item or one without a path reads "[Unknown File]".
QString BuildStepCell::itemTitle(const LPFilesystemItem* item) {
    std::optional<std::string> path = item ? item->inputAbbreviatedPath() : std::nullopt;
    if (!path) return "[Unknown File]";
    QString text = QString::fromStdString(*path);
    while (text.startsWith('/')) text.remove(0, 1);
    while (text.endsWith('/')) text.chop(1);
    return text;
}

// True for a run-script step with text of its own that is not enabled; an unset enabled flag
// counts as not enabled. Empty text and the two placeholders are left out, since they hold nothing
// to approve. The header's badge and the body's banner both rely on this test.
bool BuildStepCell::awaitsApproval(const LPBuildStep* step) {
    if (!step || typeOf(step) != BuildSteps::runScript) return false;
    const LPUserScript* script = step->userScript();
    if (!script || script->enabled().value_or(false)) return false;
    const std::string source = script->scriptSourceString().value_or("");
    return !source.empty() && source != BuildSteps::fileScriptPlaceholder &&
           source != BuildSteps::newScriptPlaceholder;
}

// Filled by buildBody(), so it is empty for a collapsed step and for types that list no items.
QStringList BuildStepCell::itemTitles() const { return itemTitles_; }

void BuildStepCell::buildBody(QVBoxLayout* layout) {
    auto secondary = [](QLabel* label) {
        LookFollower::paint(label, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
        label->setWordWrap(true);
    };
    switch (typeOf(step_)) {
        case BuildSteps::processListedItems: {
            std::vector<LPFilesystemItem*> items;
            // Null entries are dropped here, so they get no row and a list of nothing else still
            // reads "Add Files and Folders…" on the button.
            for (LPFilesystemItem* item : step_->itemsToProcess())
                if (item) items.push_back(item);
            for (LPFilesystemItem* item : items) {
                auto* row = new QHBoxLayout;
                row->setContentsMargins(24, 0, 0, 0);
                auto* label = new QLabel(itemTitle(item), this);
                label->setObjectName("processedFileCellView");
                itemTitles_ << label->text();
                row->addWidget(label, 1);
                auto* remove = new XButton(this);
                remove->setObjectName("removeItemButton");
                remove->setToolTip("Remove from this step");
                // Captures the item itself, not its row number, so the owner is told exactly which
                // one to remove.
                connect(remove, &XButton::clicked, this, [this, item] {
                    if (owner_.removeItem) owner_.removeItem(this, item);
                });
                row->addWidget(remove);
                layout->addLayout(row);
            }
            auto* addRow = new QHBoxLayout;
            addRow->setContentsMargins(24, 0, 0, 0);
            addItems_ = new QToolButton(this);
            addItems_->setObjectName("addItemsButton");
            addItems_->setText(items.empty() ? "Add Files and Folders\u2026" : "Add More\u2026");
            addItems_->setAutoRaise(true);
            connect(addItems_, &QToolButton::clicked, this, [this] {
                if (owner_.addItems) owner_.addItems(this);
            });
            addRow->addWidget(addItems_);
            addRow->addStretch(1);
            layout->addLayout(addRow);
            break;
        }
        case BuildSteps::processAllRemaining: {
            auto* text = new QLabel(
                "Processes every file and folder that no \u201cProcess Certain Files\u201d step names, "
                "at this point of the build.",
                this);
            secondary(text);
            text->setContentsMargins(24, 0, 0, 0);
            layout->addWidget(text);
            break;
        }
        case BuildSteps::runScript: {
            // Built only if approval is outstanding now; the button reports to the owner and does
            // not change the banner.
            if (awaitsApproval(step_)) {
                approval_ = new QWidget(this);
                approval_->setObjectName("approvalBanner");
                auto* row = new QHBoxLayout(approval_);
                row->setContentsMargins(24, 0, 0, 0);
                auto* why = new QLabel(
                    "Awaiting approval: this script came with the project's configuration file and does not "
                    "run "
                    "until you approve it. Read it first.",
                    approval_);
                why->setWordWrap(true);
                LookFollower::paint(why, {{QPalette::WindowText, &Palette::warningTextColor}});
                row->addWidget(why, 1);
                auto* approve = new QPushButton("Approve", approval_);
                approve->setObjectName("approveScriptButton");
                connect(approve, &QPushButton::clicked, this, [this] {
                    if (owner_.approveScript) owner_.approveScript(this);
                });
                row->addWidget(approve);
                layout->addWidget(approval_);
            }
            auto* note =
                new QLabel("Runs with /bin/sh in the project's folder. Exactly this text runs:", this);
            secondary(note);
            note->setContentsMargins(24, 0, 0, 0);
            layout->addWidget(note);
            script_ = new CodeTextView(this);
            script_->setObjectName("scriptSourceTextView");
            LPUserScript* script = step_->userScript();
            // The text is set before textChanged is connected, so filling the field is not
            // reported as an edit.
            script_->setPlainText(
                QString::fromStdString(script ? script->scriptSourceString().value_or("") : ""));
            // Writes to the step only when the text differs, but tells the owner of every signal,
            // even if the step has no script to write to.
            connect(script_, &CodeTextView::textChanged, this, [this] {
                if (LPUserScript* s = step_->userScript()) {
                    const std::string text = script_->toPlainText().toStdString();
                    if (s->scriptSourceString().value_or("") != text) s->setScriptSourceString(text);
                }
                if (owner_.scriptChanged) owner_.scriptChanged(this);
            });
            layout->addWidget(script_, 1);
            break;
        }
        default:
            break;
    }
}

// The box of the step and the arrow below it into the gap before the next
// step; an expanded run-script step is filled with the code background.
void BuildStepCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette& colours = Palette::current();
    // Covers the whole widget first, including the strip beside the box and the gap below it.
    p.fillRect(rect(), colours.appBackgroundColor);
    const qreal gap = 10;
    // For a cell 300 wide and 100 high, w is 285 and h is 90: the box runs from 1.5 to 286.5
    // across and from 1.5 to 90.5 down. The layout's larger right and bottom margins keep the
    // content inside it.
    const qreal w = width() - 15;
    const qreal h = height() - gap;
    // Every step's box is the pane's; a script's code shows in its own
    // dark field inside it.
    const QColor fill = colours.appBackgroundColor;
    QPainterPath box;
    box.addRoundedRect(QRectF(1.5, 1.5, w, h - 1), 6, 6);
    p.setPen(QPen(colours.quaternaryLabelColor, 1));
    p.setBrush(fill);
    p.drawPath(box);
    QPolygonF arrow;
    // Drawn after the box so that its fill opens the box's bottom line. In the same example its
    // top edge lies at 85, inside the box, and its tip at 98.5, in the gap.
    arrow << QPointF(w / 2 - 20, h - 5) << QPointF(w / 2, height() - 1.5) << QPointF(w / 2 + 20, h - 5);
    p.drawPolygon(arrow);
    // Paints over the arrow's top edge and the part of its sides inside the box, from 84 to 89.5
    // in the example, which leaves one joined outline.
    p.fillRect(QRectF(w / 2 - 23, h - 6, 46, 5.5), fill);
}

// Notes where a drag might begin; the base class still gets the press.
void BuildStepCell::mousePressEvent(QMouseEvent* event) {
    drag_.press(event);
    QWidget::mousePressEvent(event);
}

void BuildStepCell::mouseMoveEvent(QMouseEvent* event) {
    // The step's uuid, or an empty string if it has none, is supplied through a callback. The base
    // class sees the move only when drag_ did not take it.
    if (!drag_.move(this, event, owner_.canDrag, [this] { return QString::fromStdString(step_->uuidString().value_or("")); }))
        QWidget::mouseMoveEvent(event);
}

}  // namespace pelorin
