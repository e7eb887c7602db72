/*
 * Checks the line under a project's name against real model objects in an in-memory store. The
 * first test walks a table of stored values, the second passes in count formatters.
 */
#include "ui/projects/ProjectsPaneRowText.h"

#include <gtest/gtest.h>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {
namespace {

TEST(ProjectsPaneRowText, TheLineUnderAProjectsName) {
    std::unique_ptr<ObjectContext> context = ObjectContext::makeInMemory(projectObjectModel());
    // Optional fields let a row leave an attribute unset, which is not the same as storing false
    // or 0. An unset enabled flag reads as disabled, an unset count as 0.
    const struct {
        std::optional<bool> enabled;
        bool hasRoot;
        std::optional<bool> valid;
        std::optional<std::int64_t> count;
        std::optional<std::int64_t> uses;
        const char* expected;
    } cases[] = {
        {false, true, false, 5, 0, "(Disabled)"},
        {std::nullopt, true, true, 5, 0, "(Disabled)"},
        {true, true, false, 5, 0, "(Missing on Disk)"},
        {true, true, std::nullopt, 5, 0, "(Missing on Disk)"},
        {true, false, std::nullopt, 5, 0, "(Missing on Disk)"},
        {true, true, true, 1, 0, "1 item"},
        {true, true, true, 0, std::nullopt, "0 items"},
        {true, true, true, std::nullopt, 0, "0 items"},
        {true, true, true, 12, 0x10 | 0x20, "12 items  |  Nib, Foundation"},
        {true, true, true, 3, 0x100, "3 items  |  Tailwind"},
        {true, true, true, 3, 0x2 | 0x4 | 0x8 | 0x40 | 0x200, "3 items  |  Bourbon, Bourbon Neat, Susy, Jeet, Tailwind"},
    };
    for (const auto& c : cases) {
        auto* p = context->insert<LPProject>();
        p->setEnabled(c.enabled);
        p->setCountAllItems(c.count);
        p->setUsesSpecialToolsMask(c.uses);
        // Without this step the project has no root folder object at all, which has to read the
        // same as a folder marked invalid.
        if (c.hasRoot) {
            auto* root = context->insert<LPProjectRootFolder>();
            root->setValid(c.valid);
            p->setRootFolder(root);
        }
        // Two rows name Tailwind from different bits, and the mask 0x10 | 0x20 gives Nib before
        // Foundation, so the order is not that of the bits.
        EXPECT_EQ(ProjectsPaneRowText::subheading(*p), c.expected);
    }
}

TEST(ProjectsPaneRowText, TheCountIsFormattedByTheCallerUnlessItGivesNothing) {
    std::unique_ptr<ObjectContext> context = ObjectContext::makeInMemory(projectObjectModel());
    auto* p = context->insert<LPProject>();
    p->setEnabled(true);
    auto* root = context->insert<LPProjectRootFolder>();
    root->setValid(true);
    p->setRootFolder(root);
    p->setCountAllItems(std::int64_t{1234});
    // The formatter's text replaces the digits only; the word after it is still chosen from 1234.
    EXPECT_EQ(ProjectsPaneRowText::subheading(*p, [](std::int64_t) { return std::optional<std::string>("1,234"); }),
              "1,234 items");
    // A formatter that returns no value leaves the plain digits.
    EXPECT_EQ(ProjectsPaneRowText::subheading(*p, [](std::int64_t) { return std::optional<std::string>(); }),
              "1234 items");
}

}  // namespace
}  // namespace pelorin
