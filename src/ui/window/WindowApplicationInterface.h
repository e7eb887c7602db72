#pragma once
// What the window does for the core (the application controller's
// interface): shows the project the core selects, tells which one is
// selected, ends a text edit in progress so that its value is stored,
// presents errors as alerts, opens help pages in the browser, shows the
// store's migration window, and quits through the application's quit
// sequence. The activity area follows the application controller's
// activity stack on its own. Main thread only.
#include <functional>
#include <memory>

#include "model/ApplicationInterface.h"

namespace pelorin {

class DataMigrationWindow;
class MainWindow;
class WindowAppOperations;

class WindowApplicationInterface : public ApplicationInterface {
public:
    // The help pages' addresses.
    static constexpr const char* helpBaseURL = "https://mirrowdale.com/help/";
    static std::string helpURL(ModelHelpTopic topic);

    // `quit` runs the application's quit sequence.
    WindowApplicationInterface(WindowAppOperations& appController, MainWindow& window,
                               std::function<void()> quit);
    ~WindowApplicationInterface() override;

    void pushSpinnerItem(ModelSpinnerItem& item) override;
    void popSpinnerItem(ModelSpinnerItem& item, bool removeImmediately) override;
    void showAppMessage(const ModelAppMessage& message) override;
    void presentError(const std::string& description) override;
    void openHelpPage(ModelHelpTopic topic) override;
    void terminateApplication() override;
    void beginDataMigrationProgress() override;
    void endDataMigrationProgress() override;
    void selectProjectOrFramework(LPProject* project) override;
    void rearrangeProjectAndFileTrees() override;
    LPProject* selectedProjectOrFramework() override;
    bool isTextEditInProgress() override;
    void endTextEditing() override;

private:
    WindowAppOperations& app_;
    MainWindow& window_;
    std::function<void()> quit_;
    std::unique_ptr<DataMigrationWindow> migrationWindow_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
