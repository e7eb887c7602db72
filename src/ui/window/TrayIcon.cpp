/*
 * Keeps a tray icon's image and tooltip in step with a status that is read afresh each time, not
 * stored. configure decides whether the icon shows and, with it, whether the observations are
 * subscribed; a reported change merely calls update, which asks status_ and derives image and
 * tooltip from the answer. appStatus and appObservations supply both halves for the application
 * and keep references to it, so it must outlive their use.
 */
#include "ui/window/TrayIcon.h"

#include "app/WindowAppOperations.h"
#include "log/LogModel.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "pipeline/Compiler.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/MainLoop.h"

namespace pelorin {

// The first match wins: paused with a build running gives paused, and a running build hides the
// error of the one before. The results success and none both end as normal.
TrayIconView::Image TrayIcon::imageFor(const Status& status) {
    if (status.paused) return TrayIconView::Image::paused;
    if (status.compiling) return TrayIconView::Image::compiling;
    if (status.latestResult == LPCompilerResultType::error) return TrayIconView::Image::error;
    if (status.latestResult == LPCompilerResultType::warning) return TrayIconView::Image::warning;
    return TrayIconView::Image::normal;
}

QString TrayIcon::toolTipFor(TrayIconView::Image image) {
    switch (image) {
        case TrayIconView::Image::paused: return "Pelorin \u2014 file-watching paused";
        case TrayIconView::Image::compiling: return "Pelorin \u2014 building";
        case TrayIconView::Image::error: return "Pelorin \u2014 the last build failed";
        case TrayIconView::Image::warning: return "Pelorin \u2014 the last build had warnings";
        case TrayIconView::Image::normal: break;
    }
    return "Pelorin";
}

TrayIcon::TrayIcon(std::unique_ptr<TrayIconView> view, QMenu* menu, std::function<Status()> status,
                   std::vector<Observe> observations)
    : view_(std::move(view)), menu_(menu), status_(std::move(status)), observations_(std::move(observations)) {}

TrayIcon::~TrayIcon() {
    // Subscriptions go first, since their callbacks hold this and use view_.
    subscriptions_.clear();
    if (shown_) view_->setVisible(false);
}

std::function<TrayIcon::Status()> TrayIcon::appStatus(WindowAppOperations& app) {
    return [&app] {
        Status status;
        status.paused = app.isFileWatchingPaused();
        // Either source is enough: no active task groups but a busy model queue still gives
        // compiling.
        status.compiling = app.appCompiler().taskGroupRunner().activeTaskGroupsCount().get() > 0 ||
                           app.modelController().queue().isBusy();
        status.latestResult = app.log().latestResultType().get();
        return status;
    };
}

namespace {

// The values may be assigned on other threads: a change reaches the icon
// through the main loop, and not at all once the subscription ended.
// `subscribe` registers a callback on the source.
TrayIcon::Observe onMainLoop(std::function<Subscription(std::function<void()>)> subscribe) {
    // The returned subscription owns the callback through held, while the source and the posted
    // tasks have just a weak reference. A change posted before the cancellation but run after it
    // finds lock() empty and does nothing, so it does not call into a TrayIcon that is gone.
    return [subscribe = std::move(subscribe)](std::function<void()> changed) {
        auto held = std::make_shared<std::function<void()>>(std::move(changed));
        Subscription inner = subscribe([weak = std::weak_ptr<std::function<void()>>(held)] {
            MainLoop::post([weak] {
                if (auto c = weak.lock()) (*c)();
            });
        });
        return Subscription(
            [held, inner = std::make_shared<Subscription>(std::move(inner))]() mutable {
                // Stops new notifications first, then drops the callback so that those already
                // queued expire.
                inner->cancel();
                held.reset();
            });
    };
}

}  // namespace

// There is one observation for each value appStatus reads. A value added there needs one here too,
// or its change would show only when something else causes an update.
std::vector<TrayIcon::Observe> TrayIcon::appObservations(WindowAppOperations& app) {
    std::vector<Observe> observations;
    observations.push_back(onMainLoop([&app](std::function<void()> changed) {
        return app.appCompiler().observePathWatcherIsPaused([changed = std::move(changed)](bool) { changed(); });
    }));
    observations.push_back(onMainLoop([&app](std::function<void()> changed) {
        return app.appCompiler().taskGroupRunner().activeTaskGroupsCount().subscribe(
            [changed = std::move(changed)](const std::int64_t&, const std::int64_t&) { changed(); });
    }));
    observations.push_back(onMainLoop([&app](std::function<void()> changed) {
        return app.modelController().queue().busy().subscribe(
            [changed = std::move(changed)](const bool&, const bool&) { changed(); });
    }));
    observations.push_back(onMainLoop([&app](std::function<void()> changed) {
        return app.log().latestResultType().subscribe(
            [changed = std::move(changed)](const LPCompilerResultType&, const LPCompilerResultType&) { changed(); });
    }));
    return observations;
}

void TrayIcon::configure(std::int64_t interfaceMode) {
    const bool show = interfaceMode != 0 && view_->isAvailable();
    // Modes 1 and 2 both mean shown, so going from one to the other stops here and nothing is
    // subscribed a second time.
    if (show == shown_) return;
    // Set before update(), which does nothing while shown_ is false. Menu, image and tooltip are
    // then in place before the icon becomes visible.
    shown_ = show;
    if (show) {
        view_->setMenu(menu_);
        update();
        view_->setVisible(true);
        for (const Observe& observe : observations_) subscriptions_.push_back(observe([this] { update(); }));
    } else {
        subscriptions_.clear();
        view_->setVisible(false);
    }
}

void TrayIcon::update() {
    if (!shown_) return;
    const TrayIconView::Image image = imageFor(status_ ? status_() : Status{});
    view_->setImage(image);
    view_->setToolTip(toolTipFor(image));
}

// Changes the view alone: the status still holds the error, so a later update() shows it again if
// it is still the latest result.
void TrayIcon::menuWillOpen() {
    if (!shown_) return;
    const Status status = status_ ? status_() : Status{};
    if (status.paused) return;
    view_->setImage(TrayIconView::Image::normal);
    view_->setToolTip(toolTipFor(TrayIconView::Image::normal));
}

void TrayIcon::setActivatedHandler(std::function<void()> handler) { view_->setActivatedHandler(std::move(handler)); }

}  // namespace pelorin
