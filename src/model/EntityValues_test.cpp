#include "model/EntityValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {
namespace {

class EntityValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        project_ = c()->insert<LPProject>();
        project_->setDisplayValue("site");
        settings_ = c()->insert<LPProjectSettings>();
        project_->setSettings(settings_);
        sass_ = c()->insert<LPLanguageDefaultsSASS>();
        settings_->setLanguageDefaultsSASS(sass_);
    }
    ObjectContext* c() { return context_.get(); }

    std::unique_ptr<ObjectContext> context_;
    LPProject* project_ = nullptr;
    LPProjectSettings* settings_ = nullptr;
    LPLanguageDefaultsSASS* sass_ = nullptr;
};

// A path of to-one relationships leads to the entity in use; empty names
// are skipped, anything else that is not a to-one relationship leads nowhere.
TEST_F(EntityValuesTest, EntityAtPathFollowsToOneRelationships) {
    struct Case {
        std::string path;
        ManagedObject* expected;
    };
    const std::vector<Case> cases = {
        {"", project_},
        {"settings", settings_},
        {"settings.", settings_},
        {"settings.languageDefaultsSASS.", sass_},
        {"settings..languageDefaultsSASS", sass_},
        {"settings.languageDefaultsLESS.", nullptr},  // empty relationship
        {"displayValue", nullptr},                    // an attribute
        {"settings.nosuchkey", nullptr},
        {"hooks.", nullptr},  // to-many relationships are not followed
    };
    for (const Case& k : cases)
        EXPECT_EQ(EntityValues::entityAtPath(project_->objectID(), k.path, c()), k.expected) << k.path;
    EXPECT_EQ(EntityValues::entityAtPath(project_->objectID(), "", nullptr), nullptr);
    EXPECT_EQ(EntityValues::entityAtPath(sass_->objectID() + 1000, "", c()), nullptr);

    // The settings made anew are the ones a path leads to afterwards.
    auto* again = c()->insert<LPLanguageDefaultsSASS>();
    settings_->setLanguageDefaultsSASS(again);
    EXPECT_EQ(EntityValues::entityAtPath(project_->objectID(), "settings.languageDefaultsSASS.", c()), again);
    c()->deleteObject(again);
    EXPECT_EQ(EntityValues::entityAtPath(project_->objectID(), "settings.languageDefaultsSASS.", c()),
              nullptr);
}

// Reads and edits by identifier find the entity again each time: a deleted
// one reads as null and takes no edit.
TEST_F(EntityValuesTest, ValuesByIdentifierStopWithTheEntity) {
    const ObjectID id = project_->objectID();
    EXPECT_EQ(EntityValues::atPath(id, "displayValue", c()), Value("site"));
    EXPECT_TRUE(EntityValues::setAtPath(id, "settings.buildFolderName", Value("dist"), c()));
    EXPECT_EQ(settings_->buildFolderName(), std::optional<std::string>("dist"));
    EXPECT_EQ(EntityValues::atPath(id, "settings.buildFolderName", nullptr), Value());
    EXPECT_FALSE(EntityValues::setAtPath(id, "settings", Value(sass_->objectID()), c()));
    EXPECT_FALSE(EntityValues::setAtPath(id, "displayValue", Value("x"), nullptr));

    c()->deleteObject(project_);
    EXPECT_EQ(EntityValues::atPath(id, "displayValue", c()), Value());
    EXPECT_FALSE(EntityValues::setAtPath(id, "displayValue", Value("gone"), c()));
    EXPECT_EQ(project_->displayValue(), std::optional<std::string>("site"));
    EXPECT_FALSE(EntityValues::observe(id, "displayValue", nullptr, [] {}).active());
}

}  // namespace
}  // namespace pelorin
