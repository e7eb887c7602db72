#pragma once
// What the model controller needs of the application around it: the
// activity area, the log, alerts, the compiler's folder watcher and the
// project trees. The application implements this interface and hands the
// controller a weak reference; a controller without one (an isolated
// controller, or after the application has gone) does nothing, or writes a
// log line instead of asking. HeadlessAppBridge is the implementation for
// runs without a window.
#include <string>
#include <vector>

#include "model/ApplicationInterface.h"

namespace pelorin {

class LPFilesystemItem;
class LPProject;

class ModelControllerAppBridge : public ApplicationInterface {
public:
    ~ModelControllerAppBridge() override = default;

    // The interface's part (ApplicationInterface), and alerts: the
    // application asks them through AlertService.
    virtual int runModalAlert(const ModelAlert& alert) = 0;

    // The compiler and its folder watcher.
    virtual void skipNextChange(const std::string& path) = 0;
    // The same for a configuration file just written with content of the
    // given SHA-256 digest, so that the file need not be read back.
    virtual void skipNextChange(const std::string& path, const std::string& /*contentDigest*/) { skipNextChange(path); }
    virtual void watchFolder(const std::string& path) = 0;
    virtual void stopWatchingFolders(const std::vector<std::string>& paths) = 0;
    // A refresh of the folder, or its adding as a project, begins: it is
    // watched, and its changes are kept until the refresh watches it as
    // the project's. Without a compiler it stops being watched.
    virtual void holdChangesDuringRefresh(const std::string& path) { stopWatchingFolders({path}); }
    // The refreshes or adds ended: folders they did not watch as a
    // project's stop being watched.
    virtual void endRefreshHolds() {}
    virtual void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) = 0;
    // Items a refresh followed to a new name inside their project: the files
    // that import them there (or what lies below them) are built.
    virtual void buildImportersOf(const std::vector<LPFilesystemItem*>& /*items*/) {}
    virtual LPProject* projectCurrentlyBuilding() = 0;
    virtual void invalidateCachedWebpPreset(const std::string& uuid) = 0;
};

}  // namespace pelorin
