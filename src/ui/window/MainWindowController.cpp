#include "ui/window/MainWindowController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>

#include <filesystem>

#include "app/LPAppController.h"
#include "app/SpinnerStack.h"
#include "model/Entities.h"
#include "model/LPModelController.h"
#include "model/ModelLookups.h"
#include "platform/MainLoop.h"
#include "platform/AlertService.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"
#include "shared/SpinnerItem.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/kit/Palette.h"
#include "ui/kit/WindowAlertPresenter.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/PaneMessageView.h"
#include "ui/window/ProjectsListPane.h"
#include "ui/window/SplitViewController.h"
#include "ui/window/WindowApplicationInterface.h"

namespace pelorin {

namespace {
constexpr int kFirstWidth = 1180;
constexpr int kFirstHeight = 740;
}  // namespace

struct MainWindowController::Impl {
    LPAppController& app;
    std::function<void()> quit;
    // Before the first widget, so that every one is made in the look.
    ApplicationLook look;
    WindowAlertPresenter alerts{app.defaults()};
    AlertPresenter* previousAlerts = nullptr;
    MainWindow4 window;
    SplitViewController split{*window.splitView()};
    ProjectsListPane* projects = nullptr;
    PaneMessageView* commandPane = nullptr;
    PaneMessageView* inspector = nullptr;
    std::vector<Subscription> subscriptions;
    Subscription activeItemSubscription;
    std::vector<Subscription> itemSubscriptions;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool reloadPosted = false;

    Impl(LPAppController& a, std::function<void()> q) : app(a), quit(std::move(q)), look(a.defaults()) {}
    ~Impl() { *alive = false; }

    void reloadLater() {
        if (reloadPosted) return;
        reloadPosted = true;
        MainLoop::post([this, alive = std::weak_ptr<bool>(alive)] {
            if (auto a = alive.lock(); a && *a) {
                reloadPosted = false;
                reload();
            }
        });
    }

    void reload() {
        LPProject* current = app.activePreviewProject();
        std::vector<ProjectsListPane::Row> rows;
        for (LPProject* project : app.modelController().allProjects()) {
            if (!project || project->isDeleted()) continue;
            ProjectsListPane::Row row;
            row.uuid = project->uuid().value_or("");
            row.path = ModelLookups::rootPath(project).value_or("");
            row.name = project->displayValue().value_or("");
            if (row.name.empty()) row.name = std::filesystem::path(row.path).filename().string();
            rows.push_back(std::move(row));
        }
        const std::string currentUuid = current ? current->uuid().value_or("") : "";
        projects->setRows(rows, currentUuid);
        if (!current) {
            commandPane->setMessage("No Project Selected",
                                    rows.empty() ? "Add a project folder to have Pelorin build it as you work."
                                                 : "Choose a project in the list on the left.");
            return;
        }
        const auto name =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.uuid == currentUuid; });
        commandPane->setMessage(QString::fromStdString(name == rows.end() ? "" : name->name),
                                QString::fromStdString(ModelLookups::rootPath(current).value_or("")) +
                                    "\n\nFiles are built as they are saved.");
    }

    // The panes' backgrounds and the dividers between them, from the
    // palette in force (again after each change of appearance).
    void paintPanes() {
        const Palette& colours = Palette::current();
        auto fill = [](QWidget* pane, const QColor& colour) {
            QPalette p = pane->palette();
            p.setColor(QPalette::Window, colour);
            p.setColor(QPalette::Base, colour);
            pane->setPalette(p);
            pane->setAutoFillBackground(true);
        };
        fill(window.leftPane(), colours.appSecondaryPaneBackgroundColor);
        fill(window.middlePane(), colours.appBackgroundColor);
        fill(window.rightPane(), colours.appTertiaryPaneBackgroundColor);
        QColor divider = colours.controlBorderColor;
        divider.setAlphaF(0.45);
        window.splitView()->setStyleSheet(QString("QSplitter::handle { background: %1; }").arg(divider.name(QColor::HexArgb)));
        // The activity area sits under the panes, set off by the same line.
        window.spinnerContainerView()->setStyleSheet(
            QString("QFrame#spinnerContainerView { border-top: 1px solid %1; background: %2; }")
                .arg(divider.name(QColor::HexArgb), colours.appSecondaryPaneBackgroundColor.name()));
    }

    void showActiveItem(const std::shared_ptr<SpinnerItem>& item) {
        itemSubscriptions.clear();
        window.spinnerContainerView()->setVisible(item != nullptr);
        if (!item) return;
        auto update = [this, weak = std::weak_ptr<SpinnerItem>(item)] {
            auto i = weak.lock();
            if (!i) return;
            window.spinnerLabel()->setText(QString::fromStdString(i->message()));
            window.spinnerCancelButton()->setVisible(i->canCancel() && !i->isFinished());
            QProgressBar* bar = window.spinner();
            if (i->isDeterminate()) {
                bar->setRange(0, 1000);
                bar->setValue(static_cast<int>(i->progressPercentage() * 10.0));
            } else {
                bar->setRange(0, i->isFinished() ? 1 : 0);
                bar->setValue(i->isFinished() ? 1 : 0);
            }
        };
        itemSubscriptions.push_back(item->messageProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(item->canCancelProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(item->isFinishedProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(item->isDeterminateProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(
            item->progressPercentageProperty().subscribe([update](auto&, auto&) { update(); }));
        update();
    }
};

MainWindowController::MainWindowController(LPAppController& appController, std::function<void()> quit)
    : impl_(std::make_unique<Impl>(appController, std::move(quit))) {
    Impl& d = *impl_;
    d.projects = new ProjectsListPane();
    d.commandPane = new PaneMessageView("commandPane", "Project");
    d.inspector = new PaneMessageView("inspector", "Inspector");
    d.inspector->setMessage("", "Select a file to see how Pelorin builds it.");
    d.split.displayWidget(d.projects, PaneIndex::left);
    d.split.displayWidget(d.commandPane, PaneIndex::middle);
    d.split.displayWidget(d.inspector, PaneIndex::right);
    d.split.restoreProjectsPaneState(appController.defaults());
    d.paintPanes();

    d.projects->setSelectionHandler([&d](const std::string& uuid) {
        for (LPProject* project : d.app.modelController().allProjects()) {
            if (project && !project->isDeleted() && project->uuid() == uuid) {
                d.app.selectProjectOrFramework(project);
                break;
            }
        }
    });
    d.window.setCloseHandler([&d] {
        if (d.quit) d.quit();
    });
    QObject::connect(d.window.spinnerCancelButton(), &QToolButton::clicked, &d.window,
                     [&d] { d.app.spinnerStack().cancelActive(); });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {LPModelController::FinishedAddingProjectsNotification,
                             LPModelController::FinishedRefreshingNotification,
                             LPModelController::WillRemoveProjectOrFrameworkNotification}) {
        d.subscriptions.push_back(center.observe(name, nullptr, [&d, alive = std::weak_ptr<bool>(d.alive)](
                                                                    const Notification&) {
            // Posted from any thread; the model is read on the main thread,
            // after the change is through.
            MainLoop::post([&d, alive] {
                if (auto a = alive.lock(); a && *a) d.reloadLater();
            });
        }));
    }
    d.subscriptions.push_back(center.observe(ApplicationLook::kDidChangeAppearanceNotification, nullptr,
                                             [&d](const Notification&) { d.paintPanes(); }));
    d.subscriptions.push_back(appController.defaults().observe(DefaultsKeys::lastSelectedProject,
                                                               [&d](const std::string&, const Value&) {
                                                                   d.reloadLater();
                                                               }));
    d.activeItemSubscription = appController.spinnerStack().activeSpinnerItem().subscribe(
        [&d](const std::shared_ptr<SpinnerItem>&, const std::shared_ptr<SpinnerItem>& item) {
            d.showActiveItem(item);
        });
    d.showActiveItem(appController.spinnerStack().activeSpinnerItem().get());
    d.reload();
    appController.setApplicationInterface(std::make_shared<WindowApplicationInterface>(appController, *this, d.quit));
    d.previousAlerts = AlertService::installPresenter(&d.alerts);
}

MainWindowController::~MainWindowController() {
    // The core asks a run without a window from now on.
    impl_->app.setApplicationInterface(nullptr);
    // Only the window's own presenter is taken back; one installed after it
    // (a test's) stays.
    AlertPresenter* current = AlertService::installPresenter(impl_->previousAlerts);
    if (current != &impl_->alerts) AlertService::installPresenter(current);
}

MainWindow4& MainWindowController::window() { return impl_->window; }
SplitViewController& MainWindowController::splitViewController() { return impl_->split; }
void MainWindowController::reloadProjects() { impl_->reload(); }

void MainWindowController::showWindow() {
    MainWindow4& window = impl_->window;
    const std::optional<Value::Array> frame = impl_->app.defaults().arrayForKey(windowFrameKey);
    QRect saved;
    if (frame && frame->size() == 4) {
        int v[4];
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            const std::optional<std::int64_t> n = (*frame)[static_cast<std::size_t>(i)].toInteger();
            ok = ok && n.has_value();
            v[i] = ok ? static_cast<int>(*n) : 0;
        }
        if (ok) saved = QRect(v[0], v[1], v[2], v[3]);
    }
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || (saved.isValid() && screen->availableGeometry().intersects(saved));
    if (onScreen) {
        window.resize(saved.size().expandedTo(window.minimumSize()));
        window.move(saved.topLeft());
    } else {
        window.resize(kFirstWidth, kFirstHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window.resize(window.size().boundedTo(area.size()).expandedTo(window.minimumSize()));
            window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
        }
    }
    window.show();
    // A platform without window management (offscreen) has no front.
    if (QGuiApplication::platformName() != "offscreen") {
        window.raise();
        window.activateWindow();
    }
}

void MainWindowController::saveState() {
    MainWindow4& window = impl_->window;
    impl_->split.saveProjectsPaneStateToDisk(impl_->app.defaults());
    const QRect frame = window.geometry();
    impl_->app.defaults().set(windowFrameKey,
                              Value(Value::Array{Value(frame.x()), Value(frame.y()), Value(frame.width()),
                                                 Value(frame.height())}));
}

}  // namespace pelorin
