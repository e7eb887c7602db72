#pragma once
// Shared setup of the settings panes' tests: a model over a real store with
// one project ("site") selected, the settings app controller over it, and a
// slot for the pane under test, dropped before the app controller. Header
// only; used by *_test.cpp.
#include <memory>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "ui/settings/SettingsAppController.h"

namespace pelorin::testing {

template <class Pane>
class SettingsPaneTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        project_ = addProject("site");
        selection_.set(project_->objectID());
        app_ = std::make_unique<SettingsAppController>(*controller_, defaults_, selection_);
    }
    void TearDown() override {
        pane_.reset();
        app_.reset();
        ControllerTest::TearDown();
    }

    UserDefaults defaults_;
    Observable<ObjectID> selection_{0};
    LPProject* project_ = nullptr;
    std::unique_ptr<SettingsAppController> app_;
    std::unique_ptr<Pane> pane_;
};

}  // namespace pelorin::testing
