/*
 * Decides which of three preview windows shows the current list's item and closes the other two. A
 * request goes through updateQuickLookPanel, which looks for a list when none is held, to
 * presentPreviewItem, which asks the list for the item and opens the window for its kind. Three
 * open flags hold the state apart from visibility, as a comparison counts as open while its images
 * are still being read. While a flag is set, focus changes in the main window lead down the same
 * path with the list found there; when the last flag clears, the observation ends and the list is
 * forgotten.
 */
#include "ui/files/QuickLookCoordinator.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

#include "ui/files/FilePreviewWindow.h"
#include "ui/files/QuickLookDataSource.h"

namespace pelorin {

// The application object becomes the parent and deletes the coordinator, so the first call must
// come after it is created.
QuickLookCoordinator& QuickLookCoordinator::shared() {
    static auto* coordinator = new QuickLookCoordinator(QCoreApplication::instance());
    return *coordinator;
}

QuickLookCoordinator::QuickLookCoordinator(QObject* parent) : QObject(parent) {}

QuickLookCoordinator::~QuickLookCoordinator() {
    // The windows belong to the main window when there is one; they are
    // gone with it, and these pointers are then null.
    disconnect(focusObservation_);
    delete compareWindow_.data();
    delete sourceWindow_.data();
    delete fileWindow_.data();
}

// Null when no list is held, and also once the list has been destroyed, since the QPointer clears
// itself.
QuickLookDataSource* QuickLookCoordinator::datasource() const {
    return dynamic_cast<QuickLookDataSource*>(datasourceWidget_.data());
}

// Can be null while datasource() is not: a data source need not be a listener too, so callers
// check.
QuickLookListener* QuickLookCoordinator::listener() const {
    return dynamic_cast<QuickLookListener*>(datasourceWidget_.data());
}

ImageCompareWindow& QuickLookCoordinator::imageCompareWindow() {
    if (!compareWindow_) {
        compareWindow_ = new ImageCompareWindow(mainWindow_);
    }
    // Set on each call, as the main window may have changed since the comparison window was made;
    // its parent stays the one it was made with.
    compareWindow_->setMainWindow(mainWindow_);
    return *compareWindow_;
}

SourcePreviewWindow& QuickLookCoordinator::sourcePreviewWindow() {
    if (!sourceWindow_) {
        sourceWindow_ = new SourcePreviewWindow(mainWindow_);
    }
    sourceWindow_->setMainWindow(mainWindow_);
    sourceWindow_->setFrameDefaults(defaults_);
    return *sourceWindow_;
}

FilePreviewWindow& QuickLookCoordinator::filePreviewWindow() {
    if (!fileWindow_) {
        fileWindow_ = new FilePreviewWindow(mainWindow_);
        fileWindow_->setCloseHandler([this] { setSystemOpen(false); });
        fileWindow_->setArrowKeyHandler([this](QKeyEvent* event) { return passArrowKeyToListener(event); });
    }
    return *fileWindow_;
}

// Keeps a list it already holds and looks for one only when there is none. It starts again from
// the list's first item each time.
void QuickLookCoordinator::updateQuickLookPanel(bool openIfClosed) {
    if (!systemOpen_ && !compareOpen_ && !sourceOpen_ && !openIfClosed) {
        return;
    }
    if (!datasource()) {
        updateDataSourceAndListener();
    }
    if (datasource()) {
        presentPreviewItem(0);
    }
}

void QuickLookCoordinator::presentItemsOf(QObject* source) {
    if (!dynamic_cast<QuickLookDataSource*>(source)) return;
    datasourceWidget_ = source;
    presentPreviewItem(0);
}

// The nearest match going up wins, a widget before its own child object. When nothing matches, the
// list held before stays, so focus on a control outside the lists does not empty the preview.
void QuickLookCoordinator::updateDataSourceAndListener() {
    if (!mainWindow_) {
        return;
    }
    // The main window's focus widget, also while another window is active.
    QWidget* focus = mainWindow_->window()->focusWidget();
    if (!focus) {
        return;
    }
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (dynamic_cast<QuickLookDataSource*>(widget)) {
            datasourceWidget_ = widget;
            return;
        }
        // A list may carry its data source as a child object.
        if (auto* child = widget->findChild<QObject*>(QStringLiteral("quickLookDataSource"),
                                                      Qt::FindDirectChildrenOnly);
            dynamic_cast<QuickLookDataSource*>(child)) {
            datasourceWidget_ = child;
            return;
        }
    }
}

void QuickLookCoordinator::presentPreviewItem(int index) {
    QuickLookDataSource* source = datasource();
    if (!source) {
        return;
    }
    const int count = source->numberOfPreviewItems();
    if (count < 1) {
        return;
    }
    // With two items, index 7 becomes 1 and -3 becomes 0.
    const int clamped = std::clamp(index, 0, count - 1);
    const std::optional<QuickLookItem> item = source->previewItemAtIndex(clamped);
    if (!item) {
        return;
    }
    const auto hideFileWindow = [this] {
        if (fileWindow_ && fileWindow_->isVisible()) {
            fileWindow_->hide();
        }
        setSystemOpen(false);
    };
    const auto hideCompareWindow = [this] {
        if (compareWindow_) {
            // Also when it still waits for its images to show.
            compareWindow_->orderOut();
            setCompareOpen(false);
        }
    };
    // An item that lacks the paths its kind needs falls through to the next kind and at last to
    // the general window.
    if (item->isImageCompareItem && item->originalImageURL && item->optimizedImageURLs) {
        // The new flag is set before the others are cleared. If all three were false for a moment,
        // updateFirstResponderObservation would drop the list, and listener() would be null for
        // the rest of this call.
        setCompareOpen(true);
        hideFileWindow();
        closeSourcePreviewPanelIfOpen();
        ImageCompareWindow& window = imageCompareWindow();
        window.setListener(this);
        QStringList outputs;
        for (const std::string& output : *item->optimizedImageURLs) {
            outputs << QString::fromStdString(output);
        }
        window.showWindowWith(QString::fromStdString(*item->originalImageURL), outputs);
        return;
    }
    if (item->isSourcePreviewItem && item->previewItemURL) {
        setSourceOpen(true);
        hideFileWindow();
        hideCompareWindow();
        const QString path = QString::fromStdString(*item->previewItemURL);
        QString title = item->previewItemTitle ? QString::fromStdString(*item->previewItemTitle) : QString();
        if (title.isEmpty()) {
            title = QFileInfo(path).fileName();
        }
        SourcePreviewWindow& window = sourcePreviewWindow();
        window.setListener(this);
        QuickLookListener* list = listener();
        window.showPreview(path, title, item->sourceGrammar, clamped, count,
                           list ? list->sourceFrameOnScreenForPanelLaunch() : QRect());
        return;
    }
    setSystemOpen(true);
    hideCompareWindow();
    closeSourcePreviewPanelIfOpen();
    filePreviewWindow().showItem(*item);
}

// The lookup comes first because updateQuickLookPanel would otherwise stay with the list it holds.
void QuickLookCoordinator::firstResponderDidChange() {
    updateDataSourceAndListener();
    updateQuickLookPanel(false);
}

void QuickLookCoordinator::closeSourcePreviewPanelIfOpen() {
    if (sourceWindow_ && sourceWindow_->isVisible()) {
        sourceWindow_->hide();
        setSourceOpen(false);
    }
}

bool QuickLookCoordinator::closeOpenPanel() {
    bool closed = false;
    for (QWidget* window :
         {static_cast<QWidget*>(fileWindow_.data()), static_cast<QWidget*>(sourceWindow_.data()),
          static_cast<QWidget*>(compareWindow_.data())}) {
        if (window && window->isVisible()) {
            // close() sends a close event, which hide() does not, so the window can report the
            // closing and its flag is cleared.
            window->close();
            closed = true;
        }
    }
    return closed;
}

void QuickLookCoordinator::imageCompareWillCloseByUserAction() { setCompareOpen(false); }

bool QuickLookCoordinator::imageCompareHandleArrowKeyDownEvent(QKeyEvent* event) {
    return passArrowKeyToListener(event);
}

void QuickLookCoordinator::sourcePreviewWillCloseByUserAction() { setSourceOpen(false); }

bool QuickLookCoordinator::sourcePreviewHandleArrowKeyDownEvent(QKeyEvent* event) {
    return passArrowKeyToListener(event);
}

// The index comes from the clamped position and count given to showPreview, and is clamped again
// against the list as it is now.
void QuickLookCoordinator::sourcePreviewNavigate(int itemIndex) { presentPreviewItem(itemIndex); }

bool QuickLookCoordinator::passArrowKeyToListener(QKeyEvent* event) {
    QuickLookListener* list = listener();
    return list && list->handleEvent(event);
}

void QuickLookCoordinator::setSystemOpen(bool open) {
    if (systemOpen_ != open) {
        systemOpen_ = open;
        updateFirstResponderObservation();
    }
}

void QuickLookCoordinator::setCompareOpen(bool open) {
    if (compareOpen_ != open) {
        compareOpen_ = open;
        updateFirstResponderObservation();
    }
}

void QuickLookCoordinator::setSourceOpen(bool open) {
    if (sourceOpen_ != open) {
        sourceOpen_ = open;
        updateFirstResponderObservation();
    }
}

// Called by the three setters when a flag really changes. The test of focusObservation_ keeps it
// to one connection however many flags are set.
void QuickLookCoordinator::updateFirstResponderObservation() {
    if (systemOpen_ || compareOpen_ || sourceOpen_) {
        if (!focusObservation_ && mainWindow_) {
            focusObservation_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                // Only focus moves inside the main window count; the preview
                // windows taking the focus do not.
                if (!now || !mainWindow_ || now->window() != mainWindow_->window()) {
                    return;
                }
                // Queued, so the list is looked up after the focus change has been fully handled.
                QMetaObject::invokeMethod(this, [this] { firstResponderDidChange(); }, Qt::QueuedConnection);
            });
        }
        return;
    }
    disconnect(focusObservation_);
    focusObservation_ = {};
    // The next opening then looks for a list from the focus of that moment.
    datasourceWidget_ = nullptr;
}

}  // namespace pelorin
