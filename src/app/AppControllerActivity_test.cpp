/*
 * Checks that the model's activity entry, passed as a plain struct, is mirrored into an item on
 * top of the activity stack, and that popping it uncovers the entry pushed earlier.
 */
#include <gtest/gtest.h>

#include "app/AppController.h"
#include "app/SpinnerStack.h"
#include "model/ModelControllerAppBridge.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "shared/SpinnerItem.h"

namespace pelorin {
namespace {

TEST(AppControllerActivity, TheModelsActivityEntryJoinsTheStack) {
    UserDefaults defaults;
    auto controller = AppController::make({}, defaults);
    auto group = SpinnerItem::make();
    controller->pushSpinnerItem(group);

    ModelSpinnerItem model{"Refreshing Projects...", true, false};
    controller->showModelSpinnerItem(model, true, false);
    auto active = controller->spinnerStack().activeSpinnerItem().get();
    ASSERT_TRUE(active);
    EXPECT_NE(active, group);
    EXPECT_EQ(active->message(), "Refreshing Projects...");
    EXPECT_TRUE(active->canCancel());
    EXPECT_TRUE(active->listener());

    // The pop also carries the struct's last message and finished state into the item already
    // shown. The test still holds that item, so it can be read after removal, which is immediate
    // here: no loop turn runs before the group is active again.
    model.message = "Done";
    model.isFinished = true;
    controller->showModelSpinnerItem(model, false, true);
    EXPECT_EQ(active->message(), "Done");
    EXPECT_TRUE(active->isFinished());
    EXPECT_EQ(controller->spinnerStack().activeSpinnerItem().get(), group);
    controller->popSpinnerItem(group, true);
    EXPECT_EQ(controller->spinnerStack().activeSpinnerItem().get(), nullptr);  // the activity area is hidden
}

}  // namespace
}  // namespace pelorin
