/*
 * Turns a list of rows into child widgets and reports the user's edits through the handlers.
 * setRows stores the list and rebuild makes one line widget per row, in the same order. The
 * controls remember their row's index in rows_; an edit is first written to that entry and then
 * passed to the handler. A handler may answer by calling setRows while the control's signal is
 * still being delivered, which is why rebuild spares the sending line until later.
 */
#include "ui/settings/tools/LintSettingsTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/kit/LinkButton.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/settings/PSSectionView.h"

namespace pelorin {

// The column adds no margins or spacing of its own; the gaps between rows come from the margins
// that rebuild gives each line.
LintSettingsTable::LintSettingsTable(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName("tableView");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

LintSettingsTable* LintSettingsTable::addToSection(PSSectionView* section, Kind kind) {
    section->setDrawsBorder(false);
    auto* table = new LintSettingsTable(kind, section);
    section->contentLayout()->addWidget(table);
    return table;
}

// The field is both the sender and the context of the connection, so the callback goes away with
// it. textChanged also fires when code sets the text, not just on typing. The callback is called
// without a check and must not be empty.
QLineEdit* LintSettingsTable::addSearchField(PSSectionView* section, const QString& placeholder,
                                             std::function<void()> edited) {
    section->setDrawsBorder(false);
    section->setDrawsBackground(false);
    auto* field = new QLineEdit(section);
    field->setObjectName("searchField");
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    section->contentLayout()->addWidget(field);
    QObject::connect(field, &QLineEdit::textChanged, field, [edited = std::move(edited)] { edited(); });
    return field;
}

QString LintSettingsTable::descriptionsLinkTitle(bool showing) {
    return showing ? "Hide Descriptions" : "Show Descriptions";
}

QString LintSettingsTable::capitalized(const std::string& name) {
    QString text = QString::fromStdString(name);
    bool start = true;
    for (QChar& c : text) {
        if (c.isSpace()) {
            start = true;
            continue;
        }
        c = start ? c.toUpper() : c.toLower();
        start = false;
    }
    return text;
}

// The rebuild must follow the swap directly: the old controls hold indexes into the list that was
// just replaced.
void LintSettingsTable::setRows(std::vector<LintSettingRow> rows, bool showDescriptions) {
    rows_ = std::move(rows);
    showDescriptions_ = showDescriptions;
    rebuild();
}

// Null when no setting row has the name. A line that waits for its deferred deletion is still a
// direct child, but rebuild has cleared its name, so the search cannot return it in place of the
// new one.
QWidget* LintSettingsTable::rowWidget(const std::string& name) const {
    return findChild<QWidget*>(QString::fromStdString("row-" + name), Qt::FindDirectChildrenOnly);
}

void LintSettingsTable::rebuild() {
    // The old rows go now, all but the one whose control asked for the
    // rebuild (its click is not over yet): that one goes once the event loop
    // turns, hidden, quiet and nameless meanwhile, but still inside the
    // table: taken out of it, it would be a window of its own.
    QObject* asking = sender();
    // takeAt passes the layout item to the caller, but the item does not own its widget, so the
    // two are deleted separately.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (asking && (asking == w || w->isAncestorOf(qobject_cast<QWidget*>(asking)))) {
                w->hide();
                w->setObjectName(QString());
                // The search covers nested children too. A late signal from the old line would
                // carry an index into the previous list and change the wrong row or reach past the
                // end, and an old name could be found by a lookup.
                for (QObject* child : w->findChildren<QObject*>()) {
                    child->blockSignals(true);
                    child->setObjectName(QString());
                }
                w->deleteLater();
            } else {
                delete w;
            }
        }
        delete item;
    }
    bool first = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const LintSettingRow& row = rows_[i];
        auto* line = new QWidget(this);
        auto* box = new QVBoxLayout(line);
        if (row.isGroup) {
            line->setObjectName(QString::fromStdString("group-" + row.groupKey));
            // A group further down gets 18 above it to set it apart from the rows before; the
            // first line needs just 4.
            box->setContentsMargins(4, first ? 4 : 18, 4, 6);
            auto* header = new QHBoxLayout;
            auto* title = new QLabel(QString::fromStdString(row.groupTitle), line);
            title->setObjectName("titleLabel");
            QFont f = title->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.1);
            title->setFont(f);
            header->addWidget(title);
            header->addStretch(1);
            // Every group of a table but the "No Results" one offers the link.
            if (!row.groupKey.empty() || (kind_ == Kind::babel && i == 0)) {
                // In a Babel table the first group gets the link even when its key is empty.
                LinkButton* link = LinkButton::linkButton(descriptionsLinkTitle(showDescriptions_),
                                                          Qt::AlignRight, std::nullopt, line);
                link->setObjectName("showDescriptionsLinkButton");
                link->setFixedWidth(130);
                // The click does not change showDescriptions_ here; the new state arrives with the
                // next setRows.
                connect(link, &QAbstractButton::clicked, this, [this] {
                    if (handlers_.toggleDescriptions) handlers_.toggleDescriptions();
                });
                header->addWidget(link);
            }
            box->addLayout(header);
            if (!row.groupDescription.empty()) {
                auto* description = new QLabel(QString::fromStdString(row.groupDescription), line);
                description->setObjectName("descriptionLabel");
                description->setWordWrap(true);
                LookFollower::paint(description, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
                box->addWidget(description);
            }
        } else {
            line->setObjectName(QString::fromStdString("row-" + row.name));
            box->setContentsMargins(4, 5, 4, 5);
            box->setSpacing(2);
            auto* top = new QHBoxLayout;
            auto* check = new QCheckBox(capitalized(row.name), line);
            check->setObjectName("checkbox");
            check->setChecked(row.active);
            // clicked, unlike toggled, is not emitted by setChecked, so filling the table reports
            // no edits. The index is captured rather than the row reference, which would dangle
            // once rows_ is replaced.
            connect(check, &QCheckBox::clicked, this, [this, i](bool on) {
                rows_[i].active = on;
                if (handlers_.checked) handlers_.checked(rows_[i], on);
            });
            top->addWidget(check);
            top->addStretch(1);
            // A Terser number of 0 still gets a field; a negative one does not. An ESLint rule
            // gets one whenever it takes options, even if the text is empty so far. Babel rows
            // have none.
            const bool hasValue = kind_ == Kind::terser ? row.flagValue >= 0 : kind_ == Kind::esLint && row.hasOptions;
            if (hasValue) {
                auto* label = new QLabel(kind_ == Kind::terser ? "Value:" : "Options:", line);
                label->setObjectName(kind_ == Kind::terser ? "valueFieldLabel" : "optionStringLabel");
                auto* field = new QLineEdit(line);
                field->setObjectName(kind_ == Kind::terser ? "valueField" : "optionStringTextField");
                field->setText(kind_ == Kind::terser ? QString::number(row.flagValue)
                                                     : QString::fromStdString(row.optionString));
                field->setFixedWidth(kind_ == Kind::terser ? 60 : 220);
                connect(field, &QLineEdit::editingFinished, this, [this, i, field] {
                    // editingFinished comes on Return and again when the field loses focus. The
                    // modified flag, which setText leaves clear, lets just the first one after a
                    // real edit through.
                    if (!field->isModified()) return;
                    // Cleared before the handler runs, so a focus loss caused by the handler does
                    // not report the same edit twice.
                    field->setModified(false);
                    if (kind_ == Kind::terser)
                        rows_[i].flagValue = field->text().toLongLong();
                    else
                        rows_[i].optionString = field->text().toStdString();
                    // The typed text goes along with the row because the number alone can lose it:
                    // toLongLong gives 0 for "abc".
                    if (handlers_.valueEdited) handlers_.valueEdited(rows_[i], field->text());
                });
                top->addWidget(label);
                top->addWidget(field);
            }
            if (kind_ == Kind::esLint && !row.documentationURL.empty()) {
                LinkButton* docs = LinkButton::linkButton("Docs", Qt::AlignRight, std::nullopt, line);
                docs->setObjectName("ruleDocumentationButton");
                docs->setFixedWidth(44);
                connect(docs, &QAbstractButton::clicked, this, [this, i, line] {
                    if (handlers_.documentation) handlers_.documentation(rows_[i], line);
                });
                top->addWidget(docs);
            }
            box->addLayout(top);
            // The label is not created at all while descriptions are hidden, so showing them again
            // takes a rebuild.
            if (showDescriptions_ && !row.description.empty()) {
                auto* description = new QLabel(QString::fromStdString(shownDescription(row.description)), line);
                description->setObjectName(kind_ == Kind::terser ? "descriptionLabel" : "descriptionTextField");
                description->setWordWrap(true);
                description->setContentsMargins(22, 0, 0, 0);
                LookFollower::paint(description, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
                box->addWidget(description);
            }
        }
        column_->addWidget(line);
        first = false;
    }
}

}  // namespace pelorin
