#pragma once
// The main window's tests: the window shown over a real core with a store
// of its own (in a data folder of the test's, set as XDG_DATA_HOME while
// the test runs). Header only; used by *_test.cpp.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppController.h"
#include "platform/UserDefaults.h"
#include "platform/testing/TempFolder.h"
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindow4.h"

namespace pelorin::testing {

class MainWindowTest : public ::testing::Test {
protected:
    explicit MainWindowTest(const char* folderName) : folder_(folderName) {}

    // Settings the test wants before the core starts go into defaults_
    // before this runs.
    void SetUp() override {
        previousData_ = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
        ::setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
        std::filesystem::create_directories(folder_.path() / "data");
        controller_ = AppController::make({}, defaults_);
        window_ = std::make_unique<MainWindow>(*controller_, [] {});
        window_->window().resize(1200, 760);
        window_->showWindow();
    }
    void TearDown() override {
        window_.reset();
        controller_.reset();
        ::setenv("XDG_DATA_HOME", previousData_.c_str(), 1);
    }

    TempFolder folder_;
    std::string previousData_;
    UserDefaults defaults_;
    std::shared_ptr<AppController> controller_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace pelorin::testing
