#pragma once
// Quick look: previews the selected items of the list that has the keyboard
// focus, keeping exactly one of three windows on screen: the comparison
// window for an optimised image and its outputs, the source preview for a
// source file, and the general preview window for anything else. The list is
// found by walking from the focus widget up its parents to a widget that is
// an QuickLookDataSource (and, usually, an QuickLookListener), or that
// has such an object as a direct child named "quickLookDataSource"; while a
// window is open the coordinator follows focus changes in the main window.
//
// One coordinator for the application, on the main thread:
//
//     QuickLookCoordinator::shared().setMainWindow(window);
//     // space bar or the Quick Look command in a list:
//     QuickLookCoordinator::shared().updateQuickLookPanel(true);
//     // the list's selection changed:
//     QuickLookCoordinator::shared().updateQuickLookPanel(false);
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui/files/ImageCompareWindow.h"
#include "ui/files/SourcePreviewWindow.h"

namespace pelorin {

class FilePreviewWindow;
class UserDefaults;
class QuickLookDataSource;
class QuickLookListener;

class QuickLookCoordinator : public QObject,
                             public ImageCompareWindowListener,
                             public SourcePreviewWindowListener {
    Q_OBJECT
public:
    static QuickLookCoordinator& shared();

    explicit QuickLookCoordinator(QObject* parent = nullptr);
    ~QuickLookCoordinator() override;

    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    // Where the source preview keeps its frame between runs.
    void setDefaults(UserDefaults* defaults) { defaults_ = defaults; }

    void updateQuickLookPanel(bool openIfClosed);
    // Previews the first item of `source` (an QuickLookDataSource that is
    // a QObject), opening the preview: for a list whose focus the main
    // window does not hold (the projects popover's).
    void presentItemsOf(QObject* source);
    void presentPreviewItem(int index);
    void updateDataSourceAndListener();
    void firstResponderDidChange();
    void closeSourcePreviewPanelIfOpen();
    // Closes the preview window that is open as its close button does (the
    // window's Close command reaches it this way while the list it follows
    // keeps the keyboard); false when none was open.
    bool closeOpenPanel();

    bool systemQuickLookPanelIsOpen() const { return systemOpen_; }
    bool imageComparePanelIsOpen() const { return compareOpen_; }
    bool sourcePreviewPanelIsOpen() const { return sourceOpen_; }
    QuickLookDataSource* datasource() const;
    QuickLookListener* listener() const;

    // The three windows, made on first use and kept (owned by the main
    // window, top-level all the same).
    ImageCompareWindow& imageCompareWindow();
    SourcePreviewWindow& sourcePreviewWindow();
    FilePreviewWindow& filePreviewWindow();

    void imageCompareWillCloseByUserAction() override;
    bool imageCompareHandleArrowKeyDownEvent(QKeyEvent* event) override;
    void sourcePreviewWillCloseByUserAction() override;
    bool sourcePreviewHandleArrowKeyDownEvent(QKeyEvent* event) override;
    void sourcePreviewNavigate(int itemIndex) override;

private:
    void setSystemOpen(bool open);
    void setCompareOpen(bool open);
    void setSourceOpen(bool open);
    void updateFirstResponderObservation();
    bool passArrowKeyToListener(QKeyEvent* event);

    QPointer<QWidget> mainWindow_;
    UserDefaults* defaults_ = nullptr;
    QPointer<QObject> datasourceWidget_;  // the list, or its data source child
    bool systemOpen_ = false;
    bool compareOpen_ = false;
    bool sourceOpen_ = false;
    QMetaObject::Connection focusObservation_;
    QPointer<ImageCompareWindow> compareWindow_;
    QPointer<SourcePreviewWindow> sourceWindow_;
    QPointer<FilePreviewWindow> fileWindow_;
};

}  // namespace pelorin
