/*
 * Shows the settings page for the list pane's current category and rebuilds the scrolling column
 * on every update. An update tells the old page, finds or makes the new one, gives it its category
 * and mode, lays out its sections and then reports the switch. Pages are cached by registry entry,
 * while the column merely borrows their sections, which have to be detached before the column is
 * refilled or the pages are destroyed. Reactions to project changes, hiding and window restoring
 * are posted to the main loop, and each checks alive_ before touching the pane.
 */
#include "ui/settings/SettingsInspectorPane.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QWindowStateChangeEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

#include "platform/MainLoop.h"
#include "ui/kit/AutoWidthColumnDocumentView.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Palette.h"
#include "ui/settings/PSSectionHeaderView.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/SettingsPage.h"

namespace pelorin {

SettingsInspectorPane::SettingsInspectorPane(SettingsAppController& appController,
                                             SettingsPaneRegistry registry, QWidget* parent)
    : QWidget(parent), app_(appController), registry_(std::move(registry)) {
    setObjectName("settingsInspector");
    // One empty slot for each registry entry, so an entry's index is also its slot. The count is
    // read from the member because the parameter has already been moved from.
    controllers_.resize(registry_.entries().size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    banner_ = new QWidget(this);
    banner_->setObjectName("newProjectDefaultsBannerView");
    banner_->setAutoFillBackground(true);
    QPalette bannerColours = banner_->palette();
    bannerColours.setColor(QPalette::Window, Palette::current().statusYellowFillColor);
    bannerColours.setColor(QPalette::WindowText, QColor(30, 30, 30));
    banner_->setPalette(bannerColours);
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(15, 10, 15, 10);
    auto* bannerText = new QLabel(
        "You are editing the defaults for new projects. Existing projects are not changed.", banner_);
    bannerText->setWordWrap(true);
    bannerLayout->addWidget(bannerText, 1);
    auto* done = new QPushButton("Done", banner_);
    done->setObjectName("newProjectDefaultsDoneButton");
    // Giving the pane as context ends the connection with it.
    connect(done, &QPushButton::clicked, this, [this] { newProjectDefaultsDoneButtonAction(); });
    bannerLayout->addWidget(done);
    banner_->hide();
    layout->addWidget(banner_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("settingsScrollView");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below takes ownership.
    document_ = new AutoWidthColumnDocumentView;
    document_->setColumnMinimumMargins(QMarginsF(15, 20, 15, 0));
    scroll_->setWidget(document_);
    // Constructing the layout on the column view installs it there; layOut() relies on finding a
    // QVBoxLayout when it casts.
    auto* column = new QVBoxLayout(document_->columnView());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    layout->addWidget(scroll_, 1);
    setMinimumWidth(preferredWidth);

    app_.setSettingsInspectorPane(this);
    // The page follows the current project while it is on screen.
    projectSubscription_ = app_.selection().subscribe([this](const ObjectID&, const ObjectID&) {
        // Visibility is tested when the task runs and not when it is posted, so a pane hidden in
        // between does no work. The weak pointer keeps a late task from touching a destroyed pane.
        MainLoop::post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (auto a = alive.lock(); a && *a && isVisible()) updateSettingsInspector();
        });
    });
}

SettingsInspectorPane::~SettingsInspectorPane() {
    *alive_ = false;
    // If another pane has registered itself since, its registration is left alone.
    if (app_.settingsInspectorPane() == this) app_.setSettingsInspectorPane(nullptr);
    // The sections belong to their controllers: out of the column first.
    for (PSSectionView* section : shown_) section->setParent(nullptr);
    shown_.clear();
    // The pages may go only now: shown_ held bare pointers to their sections, and the loop above
    // needed them alive.
    controllers_.clear();
    unserved_.reset();
}

PSMode SettingsInspectorPane::currentMode() const {
    SettingsListPane* list = app_.settingsListPane();
    return list ? list->settingsMode() : PSMode::projectSettings;
}

// Makes a page on first request and keeps it until the pane is destroyed. Categories that map to
// the same entry share one page, so the caller has to set the active category on every update.
SettingsPage* SettingsInspectorPane::controllerForCategory(PSCategory category) {
    const std::optional<std::size_t> entry = registry_.entryFor(category);
    if (!entry) {
        // A category without an entry gets one shared plain page instead of null, which lets
        // updateSettingsInspector() use the result unchecked.
        if (!unserved_) unserved_ = std::make_unique<SettingsPage>(app_);
        return unserved_.get();
    }
    std::unique_ptr<SettingsPage>& controller = controllers_[*entry];
    if (!controller) controller = registry_.entries()[*entry].make(app_);
    return controller.get();
}

void SettingsInspectorPane::updateSettingsInspector() {
    SettingsListPane* list = app_.settingsListPane();
    const PSMode mode = currentMode();
    // Each mode has its own remembered category in the list pane. Without a list pane, the general
    // category is shown in project mode.
    const PSCategory category =
        !list ? PSCategories::general
              : (mode != PSMode::projectSettings ? list->selectedCategoryNewProjectDefaultsMode() : list->selectedCategory());
    SettingsPage* previous = active_;
    // Sent on every update, even when the same page is about to be shown again, and before its
    // sections leave the column.
    if (previous) previous->willReloadOrResignActiveStatus();
    if (!PSCategories::isValid(category)) {
        std::cout << "ERROR: invalid value of 'activeCategory (" << categoryNumber(category)
                  << ")' in updateSettingsInspector() of Pelorin/PSInspectorViewController.\n"
                  << "Incoming controller was nil in Pelorin/PSInspectorViewController updateSettingsInspector()"
                  << std::endl;
        return;
    }
    SettingsPage* next = controllerForCategory(category);
    // Category and mode are set before layOut() asks the page for its sections.
    next->setActiveCategory(category);
    next->setActiveSettingsMode(mode);
    banner_->setVisible(mode != PSMode::projectSettings);
    layOut(*next);
    // Going from page A to B, A hears willReloadOrResignActiveStatus and didResignActiveStatus,
    // then B hears didAppearWithActiveStatus. Reloading A skips the middle call, since A stays
    // active.
    if (previous && previous != next) previous->didResignActiveStatus();
    // Set before the last callback, so activeSettingsPage() already names the new page while it
    // runs.
    active_ = next;
    next->didAppearWithActiveStatus();
}

void SettingsInspectorPane::layOut(PSInspectorDataSource& content) {
    auto* column = static_cast<QVBoxLayout*>(document_->columnView()->layout());
    // Empty the column: headers go, sections return to their controllers.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (auto* header = qobject_cast<PSSectionHeaderView*>(w)) {
                // The section's link goes back to it, for its next heading.
                if (LinkButton* link = header->linkButton()) {
                    link->hide();
                    // The link has to leave the header before the header is deleted, or Qt would
                    // delete it as a child.
                    link->setParent(header->associatedSectionView());
                }
                delete header;
            } else {
                w->hide();
                w->setParent(nullptr);
            }
        }
        delete item;
    }
    shown_ = content.sectionViews();
    const VerticallyMarginable* previous = nullptr;
    // The gap between two views is the lower margin of the first plus the upper margin of the
    // second, rounded once: 7.5 and 7.5 give 15, where rounding each would give 16. The first view
    // gets no space above it here.
    auto place = [&](QWidget* view, const VerticallyMarginable& margins) {
        if (previous) column->addSpacing(static_cast<int>(std::lround(previous->marginBottom() + margins.marginTop())));
        column->addWidget(view);
        view->show();
        previous = &margins;
    };
    for (PSSectionView* section : shown_) {
        if (section->title()) {
            auto* header = new PSSectionHeaderView(section);
            place(header, *header);
        }
        place(section, *section);
    }
    if (previous) column->addSpacing(static_cast<int>(std::lround(previous->marginBottom())));
    // Takes up the spare height, so a short page stays at the top.
    column->addStretch(1);
    document_->updateGeometry();
    document_->adjustSize();
}

void SettingsInspectorPane::newProjectDefaultsDoneButtonAction() {
    app_.endEditing();
    app_.showFilesList();
}

void SettingsInspectorPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    // Being shown again in the same window needs no new filter. After a move to another window,
    // the filter is taken off the old one first; the QPointer is null if that window is gone.
    if (top == this || top == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    watchedWindow_->installEventFilter(this);
}

bool SettingsInspectorPane::eventFilter(QObject* watched, QEvent* event) {
    // Whatever the page shows may have changed while the window was
    // minimised where the page does not hear of it (the configuration file,
    // another client): the page in front is read again once it is back.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // True for a restore only: the old state had the minimised flag and the window no longer
        // has it. The task tests active_ again because the page may have left before it runs.
        if ((change->oldState() & Qt::WindowMinimized) && !watchedWindow_->isMinimized() && active_)
            MainLoop::post([this, alive = std::weak_ptr<bool>(alive_)] {
                if (auto a = alive.lock(); a && *a && isVisible() && active_) updateSettingsInspector();
            });
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsInspectorPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising, and leaves the
    // page active.
    if (event->spontaneous()) return;
    // The frame takes the view out and puts it back when it presents it
    // again: only a page still hidden once that is through has left.
    MainLoop::post([this, alive = std::weak_ptr<bool>(alive_)] {
        auto a = alive.lock();
        if (!a || !*a || isVisible() || !active_) return;
        // Once active_ is null, a second hide task returns early and the next update has no
        // previous page to notify, so the page is told of its leaving once.
        SettingsPage* leaving = active_;
        leaving->willReloadOrResignActiveStatus();
        leaving->didResignActiveStatus();
        active_ = nullptr;
    });
}

}  // namespace pelorin
