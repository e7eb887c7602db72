/*
 * Checks the file-kind lookup against fixed expectations and against the project's object model.
 */
#include "model/LPFileTypeTable.h"

#include <gtest/gtest.h>

#include "model/Entities.h"

namespace pelorin {
namespace {

TEST(LPFileTypeTableTest, MapsEachKindToItsEntityAndCategory) {
    struct Case {
        std::int64_t kind;
        const char* entity;  // nullptr: none
        int category;
    };
    // The rows mix kinds with an entity, listed kinds without one, which have categories of 0 or
    // below, and values that fall back to category 1, such as 0, or 0x3 with two bits set.
    const Case cases[] = {
        {0x2, "LPFileSASS", 2},
        {0x4, "LPFileSCSS", 2},
        {0x40000, "LPFileLITCOFFEE", 3},
        {0x80000, "LPFileJSON", 1},
        {0x2000, "LPFileOTHER", 1},
        {0x800000, "LPFileWEBP", 5},
        {0x10000, "LPFolder", 0},
        {0x1000000, nullptr, -2},
        {std::int64_t{1} << 58, nullptr, -1},
        {std::int64_t{1} << 59, nullptr, -3},
        {std::int64_t{1} << 60, nullptr, -2},
        {0, nullptr, 1},
        {0x20000, nullptr, 1},
        {0x100000, nullptr, 1},
        {0x3, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FileTypeDescriptor d = fileTypeDescriptor(fileTypeFromBits(c.kind));
        EXPECT_EQ(d.entityName.has_value(), c.entity != nullptr);
        if (c.entity) {
            EXPECT_EQ(*d.entityName, c.entity);
        }
        EXPECT_EQ(d.category, c.category);
        // 99 is no expected category, so a call that failed to store one would show.
        int category = 99;
        EXPECT_EQ(LPFileTypeTable::entityName(fileTypeFromBits(c.kind), &category), d.entityName);
        EXPECT_EQ(category, c.category);
    }
    // Leaving out the category pointer must work as well.
    EXPECT_EQ(LPFileTypeTable::entityName(LPFileTypeSCSS), "LPFileSCSS");
}

TEST(LPFileTypeTableTest, EveryNamedEntityIsAFileOrTheFolder) {
    auto model = projectObjectModel();
    const EntityDescription* file = model->entity("LPFile");
    // Trying each of the 64 bits also covers kinds the table above leaves out.
    for (int bit = 0; bit < 64; ++bit) {
        auto name = LPFileTypeTable::entityName(fileTypeFromBits(std::int64_t{1} << bit));
        if (!name) continue;
        const EntityDescription* e = model->entity(*name);
        // Stops here when the model lacks the entity, because the next check dereferences it.
        ASSERT_NE(e, nullptr) << *name;
        EXPECT_TRUE(e->isKindOf(*file) || *name == "LPFolder") << *name;
    }
}

}  // namespace
}  // namespace pelorin
