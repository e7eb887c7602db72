#pragma once
// What the settings frame and its panes reach of the application: the user
// defaults, the model controller, the current project, ending text editing,
// the settings list and inspector (set once they exist) and the command
// pane's files list. One per window; panes keep a reference to it.
#include <functional>

#include "model/EntityID.h"
#include "platform/Observable.h"

class QWidget;

namespace pelorin {

class ModelController;
class LPProject;
class LPProjectSettings;
class SettingsInspectorPane;
class SettingsListPane;
class UserDefaults;

class SettingsAppController {
public:
    SettingsAppController(ModelController& model, UserDefaults& defaults, Observable<ObjectID>& selection);

    ModelController& modelController() { return model_; }
    UserDefaults& defaults() { return defaults_; }
    Observable<ObjectID>& selection() { return selection_; }

    // The current project or framework (none when nothing is selected or
    // it was deleted), and its settings object.
    LPProject* selectedProjectOrFramework() const;
    LPProjectSettings* selectedProjectSettings() const;

    // Ends text editing in the window: every bound field's typed text is
    // stored, and the focus leaves the field.
    void endEditing();

    // Tells the preview server that the current project's server settings
    // changed.
    void postServerSettingsChanged();

    SettingsListPane* settingsListPane() const { return settingsList_; }
    void setSettingsListPane(SettingsListPane* list) { settingsList_ = list; }
    SettingsInspectorPane* settingsInspectorPane() const { return inspector_; }
    void setSettingsInspectorPane(SettingsInspectorPane* inspector) { inspector_ = inspector; }

    // Shows the files list in the command pane (the settings list leaves
    // the screen).
    void showFilesList();
    void setShowFilesList(std::function<void()> show) { showFilesList_ = std::move(show); }

    // The settings inspector's update, when it exists.
    void updateSettingsInspector();

private:
    ModelController& model_;
    UserDefaults& defaults_;
    Observable<ObjectID>& selection_;
    SettingsListPane* settingsList_ = nullptr;
    SettingsInspectorPane* inspector_ = nullptr;
    std::function<void()> showFilesList_;
};

}  // namespace pelorin
