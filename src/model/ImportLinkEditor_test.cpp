// Hand-made import links keep a file's imports as prepends, appends, then
// import statements.
#include "model/ImportLinkEditor.h"

#include <gtest/gtest.h>

#include "model/ControllerTestFixture.h"

namespace pelorin::testing {
namespace {

// Gives each test a running controller, a project and an empty base file, and records the files
// passed to the restorer.
class OrderedLinks : public ControllerTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before start() is called and the project is added.
        ControllerTest::SetUp();
        LPModelController& c = start();
        project_ = addProject("site");
        base_ = file("app.js");
        // The restorer just records its argument, so the tests can tell both whether it ran and
        // for which file.
        c.importLinks().setAutomaticOutputActionRestorer([this](LPFile* f) { restored_.push_back(f); });
    }
    // Inserts a file entity with a path under the project. Its output action stays unset, which
    // later checks rely on.
    LPFileJS* file(const std::string& name) {
        auto* f = main().insert<LPFileJS>();
        f->setInputFullPath((root_ / "site" / name).string());
        f->setInputFilename(name);
        f->setParentProject(project_);
        return f;
    }
    // The base file's imports as "name:type".
    std::vector<std::string> order() {
        // A link without a type would show as -1, so it could not pass for a real 0 or 1.
        std::vector<std::string> out;
        for (LPImportLink* l : base_->imports())
            out.push_back(l->linkedFile()->inputFilename().value_or("?") + ":" + std::to_string(l->type().value_or(-1)));
        return out;
    }
    LPProject* project_ = nullptr;
    LPFileJS* base_ = nullptr;
    std::vector<LPFile*> restored_;
};

TEST_F(OrderedLinks, TypeRelativeIndexCountsWithinTheGroup) {
    LPModelController& c = *controller_;
    LPFile* a = file("a.js");
    LPFile* b = file("b.js");
    LPFile* p = file("p.js");
    ASSERT_TRUE(c.importLinks().createOrderedImportLink(base_, a, 1, 0, true));
    ASSERT_TRUE(c.importLinks().createOrderedImportLink(base_, b, 1, 1, true));
    // The prepend is made last with index 0 and still lands before both appends, because the index
    // counts within its own group.
    ASSERT_TRUE(c.importLinks().createOrderedImportLink(base_, p, 0, 0, true));
    EXPECT_EQ(order(), (std::vector<std::string>{"p.js:0", "a.js:1", "b.js:1"}));

    // The appends are a and b here, so index 1 puts c between them.
    ASSERT_TRUE(c.importLinks().createOrderedImportLink(base_, file("c.js"), 1, 1, true));
    EXPECT_EQ(order(), (std::vector<std::string>{"p.js:0", "a.js:1", "c.js:1", "b.js:1"}));
    // Index 7 exceeds the three appends present and is clamped to the end.
    ASSERT_TRUE(c.importLinks().createOrderedImportLink(base_, file("d.js"), 1, 7, true));
    EXPECT_EQ(order().back(), "d.js:1");
    for (LPImportLink* l : base_->imports()) {
        EXPECT_EQ(l->createdInApp(), true);
        EXPECT_EQ(l->parentProject(), project_);
    }
}

TEST_F(OrderedLinks, LinkedFileStopsCompilingUnlessTheUserChose) {
    LPModelController& c = *controller_;
    LPFile* partial = file("partial.js");
    LPFile* chosen = file("chosen.js");
    chosen->setOutputAction(std::int64_t{0});
    // Bit 0x1 marks the action as chosen by the user, so linking must leave the 0 set above alone.
    chosen->setOutputFlags(std::int64_t{0x1});
    c.importLinks().createOrderedImportLink(base_, partial, 0, 0, true);
    c.importLinks().createOrderedImportLink(base_, chosen, 0, 0, true);
    // The ignore action is stored as 1.
    EXPECT_EQ(partial->outputAction(), 1);
    EXPECT_EQ(chosen->outputAction(), 0);

    // The absolute form never changes the output action.
    LPFile* other = file("other.js");
    ASSERT_TRUE(c.importLinks().createOrderedImportLinkAtIndex(base_, 99, other, 1, true));
    EXPECT_EQ(order().back(), "other.js:1");
    EXPECT_FALSE(other->outputAction().has_value());
    // An append goes to the very front, ahead of the prepends, because the absolute form does not
    // regroup.
    ASSERT_TRUE(c.importLinks().createOrderedImportLinkAtIndex(base_, 0, file("first.js"), 1, true));
    EXPECT_EQ(order().front(), "first.js:1");
    EXPECT_FALSE(c.importLinks().createOrderedImportLinkAtIndex(base_, 0, nullptr, 1, true));
}

TEST_F(OrderedLinks, MovingAndDestroying) {
    LPModelController& c = *controller_;
    LPFile* a = file("a.js");
    LPFile* b = file("b.js");
    c.importLinks().createOrderedImportLink(base_, a, 1, 0, true);
    c.importLinks().createOrderedImportLink(base_, b, 1, 1, true);
    // Changing the type from 1 to 0 takes b out of the appends and puts it before a.
    ASSERT_TRUE(c.importLinks().updateImportsOrder(base_, b, 0, 0));
    EXPECT_EQ(order(), (std::vector<std::string>{"b.js:0", "a.js:1"}));

    LPFile* stranger = file("stranger.js");
    EXPECT_FALSE(c.importLinks().updateImportsOrder(base_, stranger, 0, 0));
    EXPECT_EQ(order().size(), 2u);

    EXPECT_TRUE(c.importLinks().destroyOrderedImportLink(base_, a));
    EXPECT_EQ(order(), std::vector<std::string>{"b.js:0"});
    // That was the last link to a, and the user had not chosen its action, so the restorer ran
    // once.
    EXPECT_EQ(restored_, std::vector<LPFile*>{a});
    // Success is reported although no link exists, and the restorer must not run again.
    EXPECT_TRUE(c.importLinks().destroyOrderedImportLink(base_, stranger));  // nothing to destroy
    EXPECT_EQ(restored_.size(), 1u);
}

}  // namespace
}  // namespace pelorin::testing
