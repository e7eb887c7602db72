#include "packages/PackageRegistry.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(PackageRegistryTest, Placeholder) { EXPECT_TRUE(true); }

}  // namespace
}  // namespace pelorin
