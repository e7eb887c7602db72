// The file information texts of the image panes.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "ui/inspectors/options/ImageSizeTexts.h"

namespace pelorin {
namespace {

// "%g" drops trailing zeros, so 70.0 becomes "70" and the expected texts can be written as whole
// numbers.
std::string plain(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

TEST(ImageSizeTexts, ReductionsAndWebpTotals) {
    auto context = ObjectContext::makeInMemory(projectObjectModel());
    // An absent size is passed as nullopt, which the totals count as 0.
    auto png = [&](std::optional<std::int64_t> initial, std::optional<std::int64_t> current,
                   std::optional<std::int64_t> webp) {
        auto* f = context->insert<LPFilePNG>();
        f->setInitialSize(initial);
        f->setCurrentSize(current);
        f->setWebpCurrentSize(webp);
        return static_cast<const ManagedObject*>(f);
    };
    // In the mixed case the totals go from 4000 to 3800, a 5% reduction, while the WebP pair goes
    // from 1000 to 500. A webp size of 0 counts as no copy. When both files have copies, the WebP
    // initial total equals the overall 2000 and its text is "--".
    struct Case {
        const char* name;
        std::vector<const ManagedObject*> files;
        std::string reduction;
        bool negative;
        std::string webpInitial;
        std::string webpReduction;
    } cases[] = {
        {"optimised", {png(10000, 3000, std::nullopt)}, "70%", false, "--", "--"},
        {"grew", {png(1000, 1500, std::nullopt)}, "-50%", true, "--", "--"},
        {"never optimised", {png(1000, 1000, std::nullopt)}, "--", false, "--", "--"},
        {"no sizes", {png(std::nullopt, std::nullopt, std::nullopt)}, "--", false, "--", "--"},
        {"one of two has a WebP copy", {png(1000, 800, 500), png(3000, 3000, 0)}, "5%", false, "1 K", "50%"},
        {"both have WebP copies", {png(1000, 800, 500), png(1000, 1000, 500)}, "10%", false, "--", "50%"},
    };
    // The context must outlive this loop, as the cases hold plain pointers to files inserted into
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageSizeTexts t = imageSizeTexts(c.files, plain);
        EXPECT_EQ(t.reduction, c.reduction);
        EXPECT_EQ(t.reductionNegative, c.negative);
        EXPECT_EQ(t.webpInitial, c.webpInitial);
        EXPECT_EQ(t.webpReduction, c.webpReduction);
    }
}

}  // namespace
}  // namespace pelorin
