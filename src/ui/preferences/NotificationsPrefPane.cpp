/*
 * Lists the events from tableData() and edits, for the selected one, its bit in three stored
 * masks. A row number means the same in tableData(), in model_ and in selected_, so the model must
 * be filled in table order. Selecting a row goes through selectRow to updateDetailPane, which
 * reads the masks into the boxes; a click goes through checkboxesAction, which writes one mask
 * back. selected_ holds an event row or -1, never a heading, and the detail code relies on that.
 */
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/preferences/NotificationsPrefPane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/UserNotifier.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "ui/kit/PreferencesTableView.h"

namespace pelorin {

namespace {

using E = UserNotificationEvent;
constexpr int kRowHeight = 24;

// Draws each row as the table's own delegate does, in the row's font: the
// headings are bold.
class RowFontDelegate : public QStyledItemDelegate {
public:
    // The wrapped delegate is borrowed, not owned, and must live as long as this one is used for
    // painting.
    RowFontDelegate(QAbstractItemDelegate* rows, QObject* parent) : QStyledItemDelegate(parent), rows_(rows) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The option is const, so the font is changed in a copy. Rows without a font of their own,
        // the events, pass through unchanged.
        QStyleOptionViewItem styled(option);
        if (const QVariant font = index.data(Qt::FontRole); font.isValid()) {
            styled.font = font.value<QFont>();
            // The metrics belong to the font and have to change with it, or the bold text would be
            // measured as if it were plain.
            styled.fontMetrics = QFontMetrics(styled.font);
        }
        rows_->paint(painter, styled, index);
    }

private:
    QAbstractItemDelegate* rows_;
};

}  // namespace

const char* const NotificationsPrefPane::processingHint =
    "These settings apply when compiling files individually. (You will not see 900 notifications when you build a "
    "project.)";
const char* const NotificationsPrefPane::frameworkHint =
    "\u201cFramework Action\u201d refers to installing Zurb Foundation, installing Bourbon files, installing Neat, etc.";
const char* const NotificationsPrefPane::packageHint =
    "\u201cPackage Action\u201d refers to installing, uninstalling, updating, or pruning packages with npm.";
const char* const NotificationsPrefPane::customMessageHint =
    "These settings apply to any messages you log via Pelorin's scripting API.";

// Headings and events share one flat list. Row 0 is a heading and row 1 an event, which the
// constructor relies on when it selects row 1. A heading's event value goes unused, because a
// heading never becomes selected_.
const std::vector<NotificationsPrefPane::EventTableEntry>& NotificationsPrefPane::tableData() {
    static const std::vector<EventTableEntry> rows{
        {true, E::undefined, "When a File…", ""},
        {false, E::processingSuccess, "Processes successfully", processingHint},
        {false, E::processingWithWarnings, "Has warnings", processingHint},
        {false, E::processingFailure, "Has errors", processingHint},
        {true, E::undefined, "When a Build…", ""},
        {false, E::buildStart, "Starts", ""},
        {false, E::buildCompletion, "Finishes successfully", ""},
        {false, E::buildAbort, "Aborts", ""},
        {true, E::undefined, "When File-Watching…", ""},
        {false, E::fileWatchingPaused, "Pauses", ""},
        {false, E::fileWatchingResumed, "Resumes", ""},
        {true, E::undefined, "When a Framework Action…", ""},
        {false, E::frameworkActionSuccess, "Completes successfully", frameworkHint},
        {false, E::frameworkActionWithWarnings, "Has warnings", frameworkHint},
        {false, E::frameworkActionFailure, "Fails", frameworkHint},
        {true, E::undefined, "When a Package Action…", ""},
        {false, E::packageActionSuccess, "Completes successfully", packageHint},
        {false, E::packageActionWithWarnings, "Has warnings", packageHint},
        {false, E::packageActionFailure, "Fails", packageHint},
        {true, E::undefined, "When I Log a Custom Message…", ""},
        {false, E::customLogMessageSuccess, "With a \u201csuccess\u201d type", customMessageHint},
        {false, E::customLogMessageWarning, "With a \u201cwarning\u201d type", customMessageHint},
        {false, E::customLogMessageError, "With an \u201cerror\u201d type", customMessageHint},
    };
    return rows;
}

const char* NotificationsPrefPane::maskKey(Box box) {
    switch (box) {
        case Box::notify: return UserNotifier::notifyMaskKey;
        case Box::beep: return UserNotifier::beepMaskKey;
        case Box::focus: return UserNotifier::focusMaskKey;
    }
    // Reached only by a value outside the three enumerators, which is then treated as notify.
    return UserNotifier::notifyMaskKey;
}

std::int64_t NotificationsPrefPane::mask(const UserDefaults& defaults, Box box) {
    const Value value = defaults.objectForKey(maskKey(box));
    // A stored 0 is an integer and counts, so switching every event off lasts; the defaults apply
    // only when no integer is stored.
    if (value.isInteger()) return *value.toInteger();
    return box == Box::notify ? E::defaultNotifyMask : box == Box::beep ? E::defaultBeepMask : E::defaultFocusMask;
}

NotificationsPrefPane::NotificationsPrefPane(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    setObjectName("notificationsPrefPane");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 22);
    row->setSpacing(20);

    tableView_ = new PreferencesTableView(this);
    tableView_->setObjectName("tableView");
    model_ = new QStandardItemModel(0, 1, tableView_);
    for (const EventTableEntry& entry : tableData()) {
        auto* item = new QStandardItem(entry.title);
        item->setEditable(false);
        if (entry.isGroup) {
            // Enabled but not selectable. The current row can still land on a heading, and
            // selectRow then moves it back.
            item->setFlags(Qt::ItemIsEnabled);
            QFont font = tableView_->font();
            font.setBold(true);
            item->setFont(font);
        } else {
            // The indent sets events off from their heading. It is only in the item's text; the
            // title in the table keeps its form.
            item->setText("    " + entry.title);
        }
        model_->appendRow(item);
    }
    tableView_->setModel(model_);
    // The table's present delegate is fetched before it is replaced. The view neither deletes the
    // old delegate nor owns the new one, so the new one gets the table as its parent.
    tableView_->setItemDelegate(new RowFontDelegate(tableView_->itemDelegate(), tableView_));
    tableView_->horizontalHeader()->hide();
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setShowGrid(false);
    tableView_->setFixedWidth(250);
    // Tall enough for the whole list, since the scroll bar is off: 23 rows of 24 and 2 more make
    // 554. A row added to the table makes the pane taller.
    tableView_->setFixedHeight(kRowHeight * static_cast<int>(tableData().size()) + 2);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(tableView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) selectRow(current.row());
            });
    row->addWidget(tableView_);

    auto* detail = new QVBoxLayout;
    detail->setSpacing(8);
    const auto makeBox = [this, detail](Box which, const char* name, const QString& title) {
        auto* box = new QCheckBox(title, this);
        box->setObjectName(name);
        // clicked rather than toggled, because updateDetailPane changes the ticks whenever another
        // row is selected, and toggled would turn that into writes to the masks.
        connect(box, &QCheckBox::clicked, this, [this, which](bool on) { checkboxesAction(which, on); });
        detail->addWidget(box);
        return box;
    };
    notifyCheckbox_ = makeBox(Box::notify, "notifyCheckbox", "Show a notification");
    beepCheckbox_ = makeBox(Box::beep, "beepCheckbox", "Play the alert sound");
    focusCheckbox_ = makeBox(Box::focus, "focusCheckbox", "Bring Pelorin to the front");
    hintTextField_ = new QLabel(this);
    hintTextField_->setObjectName("hintTextField");
    hintTextField_->setWordWrap(true);
    hintTextField_->setFixedWidth(260);
    hintTextField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LookFollower::paint(hintTextField_, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    detail->addSpacing(8);
    detail->addWidget(hintTextField_);
    detail->addStretch(1);
    row->addLayout(detail);

    // Comes last because it fills the boxes and the hint, which must exist by then.
    selectRow(1);
}

NotificationsPrefPane::~NotificationsPrefPane() = default;

QCheckBox* NotificationsPrefPane::box(Box which) const {
    return which == Box::notify ? notifyCheckbox_ : which == Box::beep ? beepCheckbox_ : focusCheckbox_;
}

// Serves both callers in code and the list's own row changes. A row out of range is ignored and
// leaves the selection and the detail side as they were.
void NotificationsPrefPane::selectRow(int row) {
    const auto& rows = tableData();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    if (rows[static_cast<std::size_t>(row)].isGroup) {
        // A heading: the selection stays where it was.
        if (selected_ >= 0)
            tableView_->selectionModel()->setCurrentIndex(model_->index(selected_, 0),
                                                          QItemSelectionModel::ClearAndSelect);
        return;
    }
    selected_ = row;
    const QModelIndex index = model_->index(row, 0);
    // After a click the list is already on this row. Called from code, it is moved here, which
    // sends currentRowChanged and enters selectRow again with the same row; that inner call finds
    // the row current, so the recursion ends there.
    if (tableView_->selectionModel()->currentIndex() != index)
        tableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    updateDetailPane();
}

void NotificationsPrefPane::updateDetailPane() {
    if (selected_ < 0) return;
    const EventTableEntry& entry = tableData()[static_cast<std::size_t>(selected_)];
    // The masks are read afresh for each box, so the ticks show what is stored now. setChecked
    // sends no clicked, so nothing is written back.
    for (Box which : {Box::notify, Box::beep, Box::focus})
        box(which)->setChecked(E::passes(entry.userEventRawValue, mask(defaults_, which)));
    hintTextField_->setText(entry.hint);
}

void NotificationsPrefPane::checkboxesAction(Box which, bool on) {
    if (selected_ < 0) return;
    const std::int64_t bits = tableData()[static_cast<std::size_t>(selected_)].userEventRawValue;
    // Read now, not when the pane was made: what else changed stays.
    std::int64_t value = mask(defaults_, which);
    // Only this event's bit changes. With a mask of 5 and an event bit of 4, off gives 1 and on
    // leaves 5; a bit of 2 switched on gives 7. With nothing stored the sum starts from the
    // default mask, so the first click stores the default with that one change.
    value = on ? (value | bits) : (value & ~bits);
    defaults_.set(maskKey(which), Value(value));
}

void NotificationsPrefPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pane does not observe the masks, so each showing reads them again to pick up changes
    // made while it was hidden.
    updateDetailPane();
}

}  // namespace pelorin
