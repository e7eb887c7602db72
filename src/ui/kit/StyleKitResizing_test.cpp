#include <gtest/gtest.h>

#include "ui/kit/StyleKitResizing.h"

namespace pelorin {
namespace {

TEST(StyleKitResizingTest, FitsFillsStretchesOrCentresIntoTheTarget) {
    const QRectF design(0, 0, 14, 14);
    const QRectF wide(10, 20, 28, 20);
    struct Row {
        const char* name;
        ResizingBehavior behavior;
        QRectF rect;
        QRectF target;
        QRectF expected;
    } rows[] = {
        {"fit: the lesser scale, centred across", ResizingBehavior::aspectFit, design, wide, {14, 20, 20, 20}},
        {"fill: the greater scale, overflowing", ResizingBehavior::aspectFill, design, wide, {10, 16, 28, 28}},
        {"stretch: each side", ResizingBehavior::stretch, design, wide, wide},
        {"centre: unscaled", ResizingBehavior::center, design, wide, {17, 23, 14, 14}},
        {"a rectangle with negative sides is made positive", ResizingBehavior::stretch, {14, 14, -14, -14}, wide,
         wide},
        {"a zero target leaves it alone", ResizingBehavior::aspectFit, {3, 4, 14, 7}, QRectF(), {3, 4, 14, 7}},
        {"the target itself comes back", ResizingBehavior::aspectFill, wide, wide, wide},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(styleKitResizingBehaviorApply(row.behavior, row.rect, row.target), row.expected);
    }
}

}  // namespace
}  // namespace pelorin
