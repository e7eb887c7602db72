/*
 * Holds the condition either as editable rows or, when it does not fit rows, as the untouched
 * predicate, and builds the controls from whichever is set. User input goes from a control's
 * signal to an edit method, which changes the rows and then reports the whole condition to the
 * handler. Edits that change the number of rows also rebuild the controls, because the controls'
 * handlers refer to rows by index. Loading a condition rebuilds too, but reports nothing.
 */
#include "ui/settings/hooks/HookConditionEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/PredicateFormat.h"
#include "ui/kit/Palette.h"

namespace pelorin {

HookConditionEditor::HookConditionEditor(QWidget* parent) : QWidget(parent) {
    setObjectName("predicateEditor");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    // No condition is set yet, so this first build shows the read-only form with an empty text
    // until setCondition is called.
    rebuild();
}

// None, such as a condition that could not be read, is shown as the default condition. The handler
// is not called, so loading a hook does not count as an edit of it.
void HookConditionEditor::setCondition(const std::optional<Predicate>& condition) {
    const Predicate shown = condition.value_or(HookConditionRows::defaultCondition());
    rows_ = HookConditionRows::fromPredicate(shown);
    // From here on exactly one of rows_ and other_ is set; condition() and rebuild() choose by
    // rows_.
    other_ = rows_ ? std::nullopt : std::optional<Predicate>(shown);
    rebuild();
}

std::optional<Predicate> HookConditionEditor::condition() const {
    if (rows_) return rows_->toPredicate();
    return other_;
}

void HookConditionEditor::setMatch(HookConditionRows::Match match) {
    // Choosing the entry already in force is no edit and reports nothing.
    if (!rows_ || rows_->match == match) return;
    rows_->match = match;
    report();
}

// The controls are not rebuilt, since that would replace the text field while the user types in
// it. An unchanged row or an index past the end is ignored.
void HookConditionEditor::setRow(std::size_t index, const HookConditionRow& row) {
    if (!rows_ || index >= rows_->rows.size() || rows_->rows[index] == row) return;
    rows_->rows[index] = row;
    report();
}

void HookConditionEditor::addRow(std::size_t after) {
    if (!rows_) return;
    HookConditionRow row;
    // The new row goes right after the given one, and a too large index is cut to the end: with 2
    // rows, after 0 inserts at 1 and after 7 inserts at 2.
    const std::size_t at = std::min(after + 1, rows_->rows.size());
    rows_->rows.insert(rows_->rows.begin() + static_cast<std::ptrdiff_t>(at), row);
    rebuild();
    report();
}

void HookConditionEditor::removeRow(std::size_t index) {
    // At least one row has to stay, because a group without rows could not be read back by
    // fromPredicate.
    if (!rows_ || rows_->rows.size() <= 1 || index >= rows_->rows.size()) return;
    rows_->rows.erase(rows_->rows.begin() + static_cast<std::ptrdiff_t>(index));
    rebuild();
    report();
}

// Called once the rows are up to date, since the handler gets the condition built from them at
// this moment.
void HookConditionEditor::report() {
    if (changed_)
        if (std::optional<Predicate> p = condition()) changed_(*p);
}

void HookConditionEditor::rebuild() {
    if (body_) {
        // Possibly inside a click of one of its buttons: out of the editor
        // now, deleted once that is over.
        for (QObject* child : body_->findChildren<QObject*>()) child->blockSignals(true);
        // Detaching the old body at once also keeps a findChild on the editor from returning the
        // old controls before they are deleted.
        body_->hide();
        layout_->removeWidget(body_);
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    layout_->addWidget(body_);

    if (!rows_) {
        auto* text =
            new QLineEdit(QString::fromStdString(other_ ? predicateFormat(*other_) : std::string()), body_);
        text->setObjectName("conditionText");
        text->setReadOnly(true);
        v->addWidget(text);
        auto* line = new QHBoxLayout;
        auto* note = new QLabel("This condition cannot be shown as rows; it is kept as it is.", body_);
        note->setWordWrap(true);
        line->addWidget(note, 1);
        auto* replace = new QPushButton("Replace\u2026", body_);
        replace->setObjectName("replaceConditionButton");
        connect(replace, &QPushButton::clicked, this, [this] {
            rows_ = HookConditionRows::fromPredicate(HookConditionRows::defaultCondition());
            other_.reset();
            // The clicked button belongs to the body this replaces. It survives until its click is
            // over because the body is deleted later.
            rebuild();
            report();
        });
        line->addWidget(replace);
        v->addLayout(line);
        return;
    }

    auto* head = new QHBoxLayout;
    auto* match = new QComboBox(body_);
    match->setObjectName("matchPopUp");
    match->addItem("Any", static_cast<int>(HookConditionRows::Match::any));
    match->addItem("All", static_cast<int>(HookConditionRows::Match::all));
    match->addItem("None", static_cast<int>(HookConditionRows::Match::none));
    // Finds the entry by its stored value, so the order of the entries need not follow the enum.
    match->setCurrentIndex(match->findData(static_cast<int>(rows_->match)));
    // This signal comes from the user's choice only; setting the index from code does not report
    // an edit.
    connect(match, &QComboBox::activated, this, [this, match](int) {
        setMatch(static_cast<HookConditionRows::Match>(match->currentData().toInt()));
    });
    head->addWidget(new QLabel("Run when", body_));
    head->addWidget(match);
    head->addWidget(new QLabel("of these are true:", body_), 1);
    v->addLayout(head);

    for (std::size_t i = 0; i < rows_->rows.size(); ++i) {
        // Used only while building. The handlers below capture the index instead, as a reference
        // would dangle once the vector moves its rows.
        const HookConditionRow& r = rows_->rows[i];
        // Two lines per row: what is compared, then the text and the
        // row's buttons.
        auto* line = new QHBoxLayout;
        line->setContentsMargins(12, i == 0 ? 0 : 6, 0, 0);
        auto* second = new QHBoxLayout;
        second->setContentsMargins(12, 0, 0, 0);
        auto* key = new QComboBox(body_);
        key->setObjectName("keyPathPopUp");
        for (const HookConditionRows::Key& k : HookConditionRows::keys())
            key->addItem(k.title, QString(k.keyPath));
        // Rows made by fromPredicate carry a path from keys(), so the lookup finds its entry.
        key->setCurrentIndex(key->findData(QString::fromStdString(r.keyPath)));
        key->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto* op = new QComboBox(body_);
        op->setObjectName("operatorPopUp");
        op->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const HookConditionRows::Operator& o : HookConditionRows::operators())
            op->addItem(o.title, static_cast<int>(o.op));
        op->setCurrentIndex(op->findData(static_cast<int>(r.op)));
        auto* value = new QLineEdit(QString::fromStdString(r.value), body_);
        value->setObjectName("valueField");
        value->setMinimumWidth(80);
        auto* anyCase = new QCheckBox("Any case", body_);
        anyCase->setObjectName("caseInsensitiveCheckBox");
        anyCase->setToolTip("Upper and lower case letters match each other");
        anyCase->setChecked(r.caseInsensitive);
        // Reads all four controls into a complete row, whichever of them changed. The captured
        // index stays right because adding or removing a row rebuilds all handlers.
        auto read = [this, i, key, op, value, anyCase] {
            HookConditionRow row;
            row.keyPath = key->currentData().toString().toStdString();
            row.op = static_cast<PredicateOperator>(op->currentData().toInt());
            row.value = value->text().toStdString();
            row.caseInsensitive = anyCase->isChecked();
            setRow(i, row);
        };
        connect(key, &QComboBox::activated, this, read);
        connect(op, &QComboBox::activated, this, read);
        // Sent for typing but not for setText, so filling the field from code is not taken for an
        // edit.
        connect(value, &QLineEdit::textEdited, this, read);
        connect(anyCase, &QCheckBox::clicked, this, read);
        auto* add = new QToolButton(body_);
        add->setObjectName("addRowButton");
        add->setText("+");
        add->setToolTip("Add a row below");
        connect(add, &QToolButton::clicked, this, [this, i] { addRow(i); });
        auto* remove = new QToolButton(body_);
        remove->setObjectName("removeRowButton");
        remove->setText("\u2212");
        remove->setToolTip("Remove this row");
        // Mirrors the rule in removeRow, so the button of a lone row cannot be pressed.
        remove->setEnabled(rows_->rows.size() > 1);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeRow(i); });
        line->addWidget(key);
        line->addWidget(op);
        line->addStretch(1);
        second->addWidget(value, 1);
        second->addWidget(anyCase);
        second->addWidget(remove);
        second->addWidget(add);
        v->addLayout(line);
        v->addLayout(second);
    }
}

}  // namespace pelorin
