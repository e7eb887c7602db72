#include "app/SpinnerStack.h"

#include <gtest/gtest.h>

#include "platform/testing/LoopTesting.h"
#include "shared/SpinnerItem.h"

namespace pelorin {
namespace {

using Items = std::vector<std::shared_ptr<SpinnerItem>>;

class CancelCounter : public SpinnerItemListener {
public:
    void cancelRequestedForSpinnerItem(SpinnerItem& item) override { cancelled.push_back(&item); }
    std::vector<SpinnerItem*> cancelled;
};

TEST(SpinnerStackTest, PushAndImmediatePop) {
    SpinnerStack stack;
    auto a = SpinnerItem::make(), b = SpinnerItem::make();
    stack.push(a);
    stack.push(b);
    EXPECT_EQ(stack.items(), (Items{a, b}));
    EXPECT_EQ(stack.activeSpinnerItem().get(), b);
    stack.push(b);  // the active item again: no reordering
    EXPECT_EQ(stack.items(), (Items{a, b}));
    stack.push(a);  // an item below the top moves up
    EXPECT_EQ(stack.items(), (Items{b, a}));
    stack.pop(a, true);
    EXPECT_EQ(stack.activeSpinnerItem().get(), b);
    stack.pop(b, true);
    EXPECT_EQ(stack.activeSpinnerItem().get(), nullptr);
    EXPECT_TRUE(stack.items().empty());  // the activity area is hidden
}

TEST(SpinnerStackTest, ADelayedPopKeepsTheItemOnTopForAMomentUnlessPushedAgain) {
    SpinnerStack stack;
    auto a = SpinnerItem::make(), b = SpinnerItem::make(), stranger = SpinnerItem::make();
    stack.push(a);
    stack.push(b);
    stack.pop(a, false);
    EXPECT_EQ(stack.items(), (Items{b, a}));        // on top while it waits
    EXPECT_EQ(stack.activeSpinnerItem().get(), b);  // the active item is not changed
    stack.pop(stranger, false);                     // not on the stack: shown for a moment too
    EXPECT_EQ(stack.items().size(), 3u);
    ASSERT_TRUE(testing::runLoopUntil([&] { return stack.items().size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(stack.items(), (Items{b}));
    EXPECT_EQ(stack.activeSpinnerItem().get(), b);

    stack.pop(b, false);
    stack.push(b);  // rescued
    // An item popped after it goes when the moment of b's pop is over.
    auto later = SpinnerItem::make();
    stack.pop(later, false);
    ASSERT_TRUE(testing::runLoopUntil([&] { return stack.items().size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(stack.items(), (Items{b}));
}

TEST(SpinnerStackTest, CancelAsksTheActiveItemsListener) {
    SpinnerStack stack;
    stack.cancelActive();  // nothing active: nothing happens
    auto item = SpinnerItem::make();
    stack.push(item);
    stack.cancelActive();  // no listener: nothing happens
    auto listener = std::make_shared<CancelCounter>();
    item->setListener(listener);
    stack.cancelActive();
    EXPECT_EQ(listener->cancelled, (std::vector<SpinnerItem*>{item.get()}));
}

}  // namespace
}  // namespace pelorin
