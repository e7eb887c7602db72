#pragma once
// The application bridge of a run without a window: alerts go to
// AlertService (without a presenter: written to the log with the default
// answer, the first button, taken), errors and
// application messages are written to the log and kept, the activity area,
// the trees and text editing do nothing. Calls meant for the compiler are
// recorded; an application with a compiler overrides them.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/ModelControllerAppBridge.h"

namespace pelorin {

class HeadlessAppBridge : public ModelControllerAppBridge {
public:
    using LogSink = std::function<void(const std::string& line)>;

    // Lines go to `sink` (standard error when empty).
    explicit HeadlessAppBridge(LogSink sink = {});

    void pushSpinnerItem(ModelSpinnerItem&) override {}
    void popSpinnerItem(ModelSpinnerItem&, bool) override {}
    void showAppMessage(const ModelAppMessage& message) override;
    int runModalAlert(const ModelAlert& alert) override;
    void presentError(const std::string& description) override;
    void openHelpPage(ModelHelpTopic) override {}
    void terminateApplication() override;
    void beginDataMigrationProgress() override {}
    void endDataMigrationProgress() override {}
    void skipNextChange(const std::string& path) override;
    void watchFolder(const std::string& path) override;
    void stopWatchingFolders(const std::vector<std::string>& paths) override;
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>&) override {}
    LPProject* projectCurrentlyBuilding() override { return nullptr; }
    void invalidateCachedWebpPreset(const std::string&) override {}
    void selectProjectOrFramework(LPProject*) override {}
    void rearrangeProjectAndFileTrees() override {}
    LPProject* selectedProjectOrFramework() override { return nullptr; }
    bool isTextEditInProgress() override { return false; }
    void endTextEditing() override {}

    // What was seen lately, the last `recordLimit` of each (copies;
    // thread-safe): a long run writes its configuration files thousands of
    // times, and none of it may pile up.
    static constexpr std::size_t recordLimit = 1000;
    std::vector<ModelAppMessage> appMessages() const;
    std::vector<ModelAlert> alerts() const;
    std::vector<std::string> skippedPaths() const;
    std::vector<std::string> watchedFolders() const;
    bool terminationRequested() const;

protected:
    void log(const std::string& line) const;

private:
    LogSink sink_;
    mutable std::mutex mutex_;
    std::vector<ModelAppMessage> messages_;
    std::vector<ModelAlert> alerts_;
    std::vector<std::string> skipped_;
    std::vector<std::string> watched_;
    bool terminate_ = false;
};

}  // namespace pelorin
