#pragma once
// The right-hand pane while the settings list is the command pane's child:
// the page of the category the list holds for its mode, its sections
// stacked in one scrolling column (a header above each titled section), and
// in the new-project-defaults mode a banner above them whose Done button
// returns the command pane to the files list.
//
// updateSettingsInspector() shows the list's category, making the category's
// controller on first need (SettingsPaneRegistry) and telling the controllers
// in the order SettingsPage.h gives. The page follows the current
// project while it is on screen, and is read again when its window comes
// back from being minimised. Main thread only.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/Subscription.h"
#include "ui/settings/PSCategory.h"
#include "ui/settings/SettingsPaneRegistry.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace pelorin {

class AutoWidthColumnDocumentView;
class SettingsPage;
class PSInspectorDataSource;
class PSSectionView;
class SettingsAppController;

class SettingsInspectorPane : public QWidget {
    Q_OBJECT
public:
    SettingsInspectorPane(SettingsAppController& appController, SettingsPaneRegistry registry,
                          QWidget* parent = nullptr);
    ~SettingsInspectorPane() override;

    void updateSettingsInspector();

    // The controller of a category, made on first use; null for a category
    // nothing serves.
    SettingsPage* controllerForCategory(PSCategory category);
    SettingsPage* activeSettingsPage() const { return active_; }

    // The banner shown above the sections in the new-project-defaults mode.
    QWidget* newProjectDefaultsBannerView() const { return banner_; }
    void newProjectDefaultsDoneButtonAction();

    // The sections of the page now shown, top to bottom.
    const std::vector<PSSectionView*>& sectionsShown() const { return shown_; }

    // Widths the pane asks for (minimum, preferred).
    static constexpr int preferredWidth = 535;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut(PSInspectorDataSource& content);
    PSMode currentMode() const;

    SettingsAppController& app_;
    SettingsPaneRegistry registry_;
    std::vector<std::unique_ptr<SettingsPage>> controllers_;  // by registry entry
    std::unique_ptr<SettingsPage> unserved_;                  // the empty page
    SettingsPage* active_ = nullptr;
    std::vector<PSSectionView*> shown_;
    QWidget* banner_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    AutoWidthColumnDocumentView* document_ = nullptr;
    QPointer<QWidget> watchedWindow_;  // the window whose minimising is watched
    Subscription projectSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
