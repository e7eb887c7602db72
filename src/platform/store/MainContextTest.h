#pragma once
// A test fixture with an in-memory main context of the store's test model
// (see StoreTestModel.h), announcing its changes on its own centre.
#include <gtest/gtest.h>

#include <memory>

#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreTestModel.h"

namespace pelorin::testing {

class MainContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = makeStoreTestModel();
        ASSERT_TRUE(model);
        main = ObjectContext::makeInMemory(model);
        main->setNotificationCenter(&center);
    }
    // A new "Node" named `name`, in `context` (the main context when null).
    ManagedObject* node(const char* name, ObjectContext* context = nullptr) {
        ManagedObject* n = (context ? context : main.get())->insertNewObject("Node");
        n->setValueForKey("name", name);
        return n;
    }
    NotificationCenter center;
    std::shared_ptr<ObjectModel> model;
    std::unique_ptr<ObjectContext> main;
};

}  // namespace pelorin::testing
