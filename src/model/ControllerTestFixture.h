#pragma once
// Shared setup of the model controller's tests: a private folder for the
// store and the projects, controllers over a real store file in it, and
// projects with a root folder on disk. Header only; used by *_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/HeadlessAppBridge.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelStore.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/ProcessTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = folder_.path();
        storeDir_ = root_ / "support";
        processesBefore_ = descendantsOf(::getpid());
    }
    void TearDown() override {
        // A tool the test left at work would write into the folder after
        // it was removed: it ends first.
        endProcesses(startedSince(processesBefore_));
        controller_.reset();
        folder_.remove();
    }

    ModelController::Options options(bool isolated = true) {
        ModelController::Options o;
        o.store = std::make_shared<ModelStore>(storeDir_, std::string("37000"));
        o.isolated = isolated;
        o.systemLog = [this](const std::string& line) { logLines_.push_back(line); };
        return o;
    }
    ModelController& start(ModelController::Options o) {
        controller_ = std::make_unique<ModelController>(std::move(o));
        return *controller_;
    }
    ModelController& start() { return start(options()); }
    // Saves and ends the running controller, as quitting does.
    void quit() {
        if (!controller_) return;
        controller_->contexts().saveDataToDisk();
        controller_->prepareForAppTermination();
        controller_.reset();
    }

    ObjectContext& main() { return *controller_->contexts().mainContext(); }

    // An enabled project whose root folder is a real folder under root_.
    LPProject* addProject(const std::string& name, bool framework = false) {
        std::filesystem::path folder = root_ / name;
        std::filesystem::create_directories(folder);
        ObjectContext& c = main();
        LPProject* p = framework ? c.insert<LPFramework>() : c.insert<LPProject>();
        p->setUuid(name + "-uuid");
        p->setDisplayValue(name);
        p->setEnabled(true);
        auto* rootFolder = c.insert<LPProjectRootFolder>();
        rootFolder->setInputFullPath(folder.string());
        rootFolder->setInputAbbreviatedPath(std::string("/"));
        rootFolder->setFileType(LPFileTypeFolder);
        rootFolder->setParentProject(p);
        p->setRootFolder(rootFolder);
        p->setSettings(c.insert<LPProjectSettings>());
        auto groups = framework ? FetchTemplates::frameworksGroup(c) : FetchTemplates::projectsGroup(c);
        if (!groups.empty()) p->setParentGroup(groups.front());
        c.processPendingChanges();
        return p;
    }

    bool logged(const std::string& text) const {
        for (const std::string& l : logLines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    TempFolder folder_{"pelorin-controller"};
    std::vector<pid_t> processesBefore_;
    std::filesystem::path root_;
    std::filesystem::path storeDir_;
    std::vector<std::string> logLines_;
    std::unique_ptr<ModelController> controller_;
};

}  // namespace pelorin::testing
