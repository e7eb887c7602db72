/*
 * Shows script hooks as a column of cells and lets the user add, remove, expand and drag them,
 * working on either a project's model objects or in-memory default placeholders. sectionViews()
 * picks the source by settings mode and fills hooks_, whose wrappers give both kinds one
 * interface; rebuildRows() then makes a cell per wrapper, so cells_ and hooks_ share their
 * indexes. Project changes go to the model, while default hooks are written out by
 * willReloadOrResignActiveStatus(), which has to run before didResignActiveStatus() empties the
 * lists. Work that would delete a cell during its own signal or drag is put off to the event loop.
 */
#include "ui/settings/hooks/HooksSettingsPage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "platform/AlertService.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "ui/kit/LookFollower.h"
#include "ui/kit/Palette.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/hooks/EditableHook.h"
#include "ui/settings/hooks/HookConditionRows.h"
#include "ui/settings/hooks/PSHooksTableCellView.h"

namespace pelorin {

namespace {
// The default hooks are both read and written under this key, so changing it leaves hooks stored
// earlier unread.
constexpr const char* kDefaultHooksKey = "defaultHooks";
}  // namespace

// The list's surface: takes the drops of its own hooks.
class HooksSettingsPage::Column : public QWidget {
public:
    explicit Column(HooksSettingsPage& owner) : owner_(owner) { setAcceptDrops(true); }

protected:
    // A drag counts when its source is a cell lying directly in this column and it carries text,
    // which dropEvent() reads as the hook's uuid. A drag from outside the program has a null
    // source and is ignored.
    bool ownDrag(const QDropEvent* event) const {
        auto* cell = qobject_cast<PSHooksTableCellView*>(event->source());
        return cell && cell->parentWidget() == this && event->mimeData()->hasText();
    }
    void dragEnterEvent(QDragEnterEvent* event) override { accept(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { accept(event); }
    void dropEvent(QDropEvent* event) override {
        if (!accept(event)) return;
        const std::string uuid = event->mimeData()->text().toStdString();
        const std::size_t index = owner_.dropIndexAt(event->position().toPoint().y());
        // acceptDrop() rebuilds the rows and so deletes the cell the drag came from; the zero
        // timer lets the drop handler return first. The index is taken beforehand, from the layout
        // the user dropped on. With the column as context, the call is discarded if the column is
        // destroyed before it runs.
        QTimer::singleShot(0, this, [o = &owner_, uuid, index] { o->acceptDrop(uuid, index); });
    }

private:
    // Drag enter and drag move events derive from QDropEvent, so the three handlers can share this
    // test and agree on what is taken.
    bool accept(QDropEvent* event) {
        if (!ownDrag(event)) {
            event->ignore();
            return false;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return true;
    }
    HooksSettingsPage& owner_;
};

HooksSettingsPage::HooksSettingsPage(SettingsAppController& appController)
    : SettingsPage(appController),
      addHookSection_(makeSection("addHookSectionView")),
      hooksSection_(makeSection("hooksSectionView")) {
    addHookSection_->setTitle(QString("Hooks"));
    addHookSection_->setSubtitle(
        QString("Custom scripts that execute when specific files are processed. Change their run-order by "
                "dragging them up "
                "or down. Read the docs for security info."));
    addHookSection_->setDocumentationTopic("hooks");
    addHookSection_->setDrawsBorder(false);
    addHookSection_->setDrawsBackground(false);
    addHookSection_->setMarginBottom(8);
    auto* bar = new QHBoxLayout;
    add_ = new QPushButton("Add Hook", addHookSection_);
    add_->setObjectName("addHookButton");
    QObject::connect(add_, &QPushButton::clicked, add_, [this] { addHookButtonAction(); });
    bar->addWidget(add_);
    bar->addStretch(1);
    addHookSection_->contentLayout()->addLayout(bar);

    hooksSection_->setDrawsBorder(false);
    hooksSection_->setDrawsBackground(false);
    hooksSection_->setMarginTop(0);
    column_ = new Column(*this);
    column_->setObjectName("hooksOutlineView");
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    none_ = new QLabel("No hooks yet. \u201cAdd Hook\u201d makes one.", column_);
    none_->setObjectName("noHooksLabel");
    LookFollower::paint(none_, {{QPalette::WindowText, &Palette::secondaryLabelColor}});
    rows_->addWidget(none_);
    hooksSection_->contentLayout()->addWidget(column_);
}

HooksSettingsPage::~HooksSettingsPage() = default;

// Names count from 1 and run orders from 0: with two hooks already there, count is 2 and the
// result is "Hook 3" with run order 2.
LPDefaultHookPlaceholder HooksSettingsPage::newDefaultHook(std::size_t count) {
    LPDefaultHookPlaceholder p;
    p.name = "Hook " + std::to_string(count + 1);
    p.runOrder = static_cast<std::int64_t>(count);
    p.scriptSourceString.clear();
    p.enabled = true;
    p.expanded = true;
    p.scriptType = 1;
    p.uuidString = makeUuidString();
    // If the condition cannot be archived, the predicate keeps its initial value and the hook is
    // still returned.
    if (std::optional<Bytes> bytes = archivePredicate(HookConditionRows::defaultCondition()))
        p.predicate = *bytes;
    return p;
}

std::size_t HooksSettingsPage::targetIndex(std::size_t from, std::size_t dropIndex) {
    // Taking the hook out moves those behind it up one place, so a drop point past it loses one:
    // from 0 dropped at 2 goes to 1, while from 2 dropped at 0 goes to 0. A dropIndex of 0 takes
    // the first branch, so the subtraction cannot wrap below zero.
    return dropIndex <= from ? dropIndex : dropIndex - 1;
}

bool HooksSettingsPage::awaitsApproval(const EditableHook& hook) const {
    if (!hook.projectHook() || hook.enabled() || hook.script().empty()) return false;
    // Kept in one local map because `found` is compared with that same map's end() below.
    const HookApprovals::Map approved = appController().modelController().approvals().approvedHookHashes();
    std::optional<std::string> key = HookApprovalKeeper::approvalKey(hook.projectHook());
    auto found = key ? approved.find(*key) : approved.end();
    // A hook without a key, a key without an entry and a hash of some other text all count as
    // waiting. Approval therefore belongs to the exact script, and changing one character of it
    // elsewhere makes a switched-off hook wait again.
    return found == approved.end() || found->second != HookApprovalKeeper::sha256Hash(hook.script());
}

std::vector<PSSectionView*> HooksSettingsPage::sectionViews() {
    // The wrappers in hooks_ are made from raw pointers to the placeholders in defaults_, so they
    // are cleared first.
    hooks_.clear();
    defaults_.clear();
    // Every mode other than projectSettings is handled as editing the default hooks.
    if (activeSettingsMode() != PSMode::projectSettings) {
        editingDefaults_ = true;
        for (const Bytes& archive :
             HookSync::defaultHookArchives(appController().defaults().objectForKey(kDefaultHooksKey))) {
            std::optional<LPDefaultHookPlaceholder> p = LPDefaultHookPlaceholder::unarchive(archive);
            if (!p) continue;
            // Each placeholder is allocated on its own, so the pointer given to its wrapper stays
            // good when defaults_ grows or is sorted.
            defaults_.push_back(std::make_unique<LPDefaultHookPlaceholder>(std::move(*p)));
            hooks_.push_back(EditableHook::of(defaults_.back().get()));
        }
    } else {
        editingDefaults_ = false;
        if (LPProject* project = appController().selectedProjectOrFramework()) {
            std::vector<LPHook*> list;
            for (LPHook* h : project->hooks())
                if (h && !h->isDeleted()) list.push_back(h);
            // A hook without a run order sorts as 0, and hooks with equal orders keep the sequence
            // the project lists them in.
            std::stable_sort(list.begin(), list.end(), [](LPHook* a, LPHook* b) {
                return a->runOrder().value_or(0) < b->runOrder().value_or(0);
            });
            for (LPHook* h : list) hooks_.push_back(EditableHook::of(h));
        }
        add_->setEnabled(appController().selectedProjectOrFramework() != nullptr);
    }
    if (editingDefaults_) add_->setEnabled(true);
    rebuildRows();
    return {addHookSection_, hooksSection_};
}

void HooksSettingsPage::rebuildRows() {
    // Never called from inside a cell's own signal (a cell's removal and
    // expansion rebuild later), so the old cells can go at once.
    for (PSHooksTableCellView* cell : cells_) {
        rows_->removeWidget(cell);
        delete cell;
    }
    cells_.clear();
    PSHooksTableCellView::Owner owner;
    owner.remove = [this](PSHooksTableCellView* c) { removeHook(c); };
    owner.toggleExpansion = [this](PSHooksTableCellView* c) { toggleExpansion(c); };
    owner.edited = [](PSHooksTableCellView*) {};
    owner.awaitsApproval = [this](const EditableHook& h) { return awaitsApproval(h); };
    // Asked when a drag is about to start, not fixed when the rows are built, so a queue that
    // becomes busy later still blocks dragging.
    owner.canDrag = [this] { return !appController().modelController().queue().isBusy(); };
    // Cells go in at 0, 1, 2 and so on, which keeps none_ as the last item of the layout.
    int at = 0;
    for (const std::unique_ptr<EditableHook>& hook : hooks_) {
        auto* cell = new PSHooksTableCellView(*hook, owner, column_);
        rows_->insertWidget(at++, cell);
        cells_.push_back(cell);
    }
    none_->setVisible(hooks_.empty());
}

void HooksSettingsPage::willReloadOrResignActiveStatus() {
    // Project hooks are already in the model, so there is something to store here just for the
    // default hooks.
    if (editingDefaults_) saveNewProjectDefaultHooksToPreferences();
}

void HooksSettingsPage::didResignActiveStatus() {
    // Cleared together with the lists: were it left true, a later willReloadOrResignActiveStatus()
    // would store the emptied defaults_ over the user's hooks.
    editingDefaults_ = false;
    hooks_.clear();
    defaults_.clear();
    rebuildRows();
}

void HooksSettingsPage::saveNewProjectDefaultHooksToPreferences() {
    Value::Array archives;
    for (const std::unique_ptr<LPDefaultHookPlaceholder>& p : defaults_) {
        // A hook that fails to archive is logged and left out, and the others are still stored.
        // The array replaces the whole earlier value, so a removed hook disappears from the
        // preferences too.
        if (std::optional<Bytes> bytes = p->archive())
            archives.emplace_back(std::move(*bytes));
        else
            appController().modelController().log("ERROR archiving an LPDefaultHookPlaceholder object");
    }
    appController().defaults().set(kDefaultHooksKey, Value(std::move(archives)));
}

void HooksSettingsPage::addHookButtonAction() {
    if (editingDefaults_) {
        // The new hook stays in memory until the page is reloaded or left, or until a removal
        // stores the list.
        defaults_.push_back(std::make_unique<LPDefaultHookPlaceholder>(newDefaultHook(defaults_.size())));
        hooks_.push_back(EditableHook::of(defaults_.back().get()));
        rebuildRows();
        return;
    }
    LPProject* project = appController().selectedProjectOrFramework();
    // No selected project and a refusal by the model both end as null; the alert is then shown and
    // the list stays as it was.
    LPHook* hook = project ? appController().modelController().edits().establishNewHook(project) : nullptr;
    if (!hook) {
        AlertRequest error;
        error.messageText = "Error Creating New Hook";
        error.informativeText =
            "Pelorin was unable to create a new Hook for this project. Please try again. Use the "
            "help menu to contact me if the error persists.";
        error.buttons = {"OK"};
        AlertService::run(error);
        return;
    }
    hooks_.push_back(EditableHook::of(hook));
    rebuildRows();
    // The user names the new hook first.
    if (!cells_.empty()) {
        QLineEdit* field = cells_.back()->nameField();
        // The field is the timer's context, so if the rows are rebuilt within the 200 ms and the
        // field is deleted, the callback does not run on a dead widget.
        QTimer::singleShot(200, field, [field] {
            field->setFocus();
            field->selectAll();
        });
    }
}

void HooksSettingsPage::removeHook(PSHooksTableCellView* cell) {
    auto found = std::find(cells_.begin(), cells_.end(), cell);
    if (found == cells_.end()) return;
    // The cell's position doubles as the hook's position, which holds because cells_ and hooks_
    // are filled and erased in step.
    const std::size_t index = static_cast<std::size_t>(found - cells_.begin());
    // The cell goes with its hook; the rows are rebuilt after this click.
    for (QObject* child : cell->findChildren<QObject*>()) child->blockSignals(true);
    cell->hide();
    rows_->removeWidget(cell);
    cell->setParent(nullptr);
    // Moved out rather than erased in place, because its uuid or project hook is still needed
    // below.
    std::unique_ptr<EditableHook> removed = std::move(hooks_[index]);
    hooks_.erase(hooks_.begin() + static_cast<std::ptrdiff_t>(index));
    cells_.erase(found);
    // This runs inside a signal of the cell's own remove button, so deleting the cell at once
    // would destroy the sender during its call.
    cell->deleteLater();
    if (editingDefaults_) {
        // Copied before the wrapper goes, and the wrapper goes before the placeholder it points to
        // is erased.
        const std::string uuid = removed->uuid();
        removed.reset();
        defaults_.erase(std::remove_if(defaults_.begin(), defaults_.end(),
                                       [&](const auto& p) { return p->uuidString == uuid; }),
                        defaults_.end());
        saveNewProjectDefaultHooksToPreferences();
        // No rebuild follows in this mode, so the empty-list label has to be updated by hand. The
        // remaining hooks keep their run orders: removing the middle one of 0, 1, 2 leaves 0 and
        // 2.
        none_->setVisible(hooks_.empty());
        return;
    }
    if (LPHook* hook = removed->projectHook()) appController().modelController().edits().deleteHook(hook);
    QTimer::singleShot(0, column_, [this] { appController().updateSettingsInspector(); });
}

void HooksSettingsPage::toggleExpansion(PSHooksTableCellView* cell) {
    cell->hook().setExpanded(!cell->hook().expanded());
    // The rebuild deletes the cell that is calling, so it waits until the signal has returned. The
    // new cell then reads the expansion state set above.
    QTimer::singleShot(0, column_, [this] { rebuildRows(); });
}

std::size_t HooksSettingsPage::dropIndexAt(int y) const {
    std::size_t index = 0;
    for (PSHooksTableCellView* cell : cells_) {
        const QRect g = cell->geometry();
        // The upper half of a cell means before it, the lower half after it. With two cells 40
        // high at tops 0 and 48, y 10 gives 0, y 30 gives 1 and y 70 gives 2. An empty list gives
        // 0.
        if (y < g.top() + g.height() / 2) return index;
        ++index;
    }
    return index;
}

bool HooksSettingsPage::acceptDrop(const std::string& uuid, std::size_t dropIndex) {
    // An empty uuid matches nothing, so it cannot pick up a hook whose own identifier is empty.
    auto found = std::find_if(hooks_.begin(), hooks_.end(),
                              [&](const auto& h) { return !uuid.empty() && h->uuid() == uuid; });
    if (found == hooks_.end()) {
        AlertRequest error;
        error.messageText = "Unable to Reorder Hooks";
        error.informativeText =
            "Pelorin could not access the data object for the Hook you dragged. Please choose the "
            "\"send feedback\" command from the Pelorin menu and file a report.";
        error.buttons = {"OK"};
        AlertService::run(error);
        return false;
    }
    const std::size_t from = static_cast<std::size_t>(found - hooks_.begin());
    std::unique_ptr<EditableHook> hook = std::move(*found);
    hooks_.erase(found);
    // hooks_ is one shorter by now, so size() + 1 is the count before the removal and the largest
    // valid drop index. Dragging the first of three to 9 is cut to 3, becomes 2 through
    // targetIndex(), and puts the hook last.
    const std::size_t to = std::min(targetIndex(from, std::min(dropIndex, hooks_.size() + 1)), hooks_.size());
    hooks_.insert(hooks_.begin() + static_cast<std::ptrdiff_t>(to), std::move(hook));
    // Each hook is renumbered, not just the moved one, so gaps and duplicates left by earlier
    // removals or additions vanish and the orders run from 0 without a break.
    for (std::size_t i = 0; i < hooks_.size(); ++i) hooks_[i]->setRunOrder(static_cast<std::int64_t>(i));
    // The loop above wrote the new orders through the wrappers into the placeholders, so sorting
    // by them brings defaults_ into the same sequence as hooks_.
    if (editingDefaults_) {
        // The stored order is the list's order.
        std::stable_sort(defaults_.begin(), defaults_.end(),
                         [](const auto& a, const auto& b) { return a->runOrder < b->runOrder; });
    }
    rebuildRows();
    return true;
}

}  // namespace pelorin
