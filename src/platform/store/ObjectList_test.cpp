/*
 * Checks ObjectList against a plain vector that is given the same changes, so a difference in
 * order, position or membership shows up as a failed assertion. One test drives random adds,
 * inserts, removals and moves at several population sizes, then clears and refills the same list.
 * The other empties a list of 5000 from the front and looks up two remaining members after each
 * removal.
 */
#include "platform/store/ObjectList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pelorin {
namespace {

// Members are never dereferenced: addresses inside one array stand in for
// objects, so that their hashes crowd the way real allocations do.
std::vector<ManagedObject*> fakeObjects(std::size_t count) {
    // Being static, the block gives the i-th object the same address on every call. At 48 bytes
    // apiece, the 5000 objects of the largest test take 240,000 of its 1,048,576 bytes.
    static std::vector<char> storage(1 << 20);
    std::vector<ManagedObject*> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(reinterpret_cast<ManagedObject*>(storage.data() + i * 48));
    return out;
}

void expectSame(const ObjectList& list, const std::vector<ManagedObject*>& expected,
                const std::vector<ManagedObject*>& all) {
    ASSERT_EQ(list.items(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list.indexOf(expected[i]), static_cast<long>(i));
    for (ManagedObject* o : all)
        ASSERT_EQ(list.contains(o), std::find(expected.begin(), expected.end(), o) != expected.end());
}

// Random adds, inserts, removals and moves checked against a plain vector,
// through the sizes where the list switches from scanning to its index and
// where the index grows.
TEST(ObjectList, AgreesWithAPlainListUnderRandomChanges) {
    struct Case {
        bool ordered;
        std::size_t population;
        int steps;
    };
    const Case cases[] = {{false, 40, 3000}, {true, 40, 3000}, {false, 3000, 20000}, {true, 600, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ordered ? "ordered" : "unordered") << ", " << c.population);
        std::mt19937 random(7);
        const std::vector<ManagedObject*> all = fakeObjects(c.population);
        ObjectList list(c.ordered);
        std::vector<ManagedObject*> expected;
        for (int step = 0; step < c.steps; ++step) {
            ManagedObject* o = all[random() % all.size()];
            auto it = std::find(expected.begin(), expected.end(), o);
            const bool member = it != expected.end();
            // Three of the five draws can add and one removes, so the list settles where 3(1 - f)
            // = f, at about three quarters of the population: some 30 members out of 40.
            switch (random() % 5) {
                case 0:
                case 1:
                    ASSERT_EQ(list.add(o), !member);
                    if (!member) expected.push_back(o);
                    break;
                case 2: {
                    // The range reaches one past the end: with 3 members it draws 0 to 4, and 4
                    // must act as an append.
                    const std::size_t at = random() % (expected.size() + 2);
                    ASSERT_EQ(list.insert(o, at), !member);
                    if (!member) expected.insert(expected.begin() + static_cast<long>(std::min(at, expected.size())), o);
                    break;
                }
                case 3:
                    ASSERT_EQ(list.remove(o), member);
                    if (member) {
                        // Ordered lists close the gap; unordered ones fill it with the last
                        // member, so [a, b, c, d] without b becomes [a, d, c].
                        if (c.ordered) {
                            expected.erase(it);
                        } else {
                            *it = expected.back();
                            expected.pop_back();
                        }
                    }
                    break;
                case 4:
                    if (member) {
                        // The position counts after the object has been taken out: moving a to 2
                        // in [a, b, c] gives [b, c, a].
                        const std::size_t at = random() % (expected.size() + 1);
                        list.move(o, at);
                        expected.erase(it);
                        expected.insert(expected.begin() + static_cast<long>(std::min(at, expected.size())), o);
                    }
                    break;
            }
            // A full comparison looks up the whole population, so it runs on every 97th step, 31
            // times in 3000.
            if (step % 97 == 0) expectSame(list, expected, all);
        }
        expectSame(list, expected, all);
        list.clear();
        expectSame(list, {}, all);
        for (ManagedObject* o : all) ASSERT_TRUE(list.add(o));
        expectSame(list, all, all);
    }
}

// Emptying a large unordered list from the front moves the last member into
// every freed place.
TEST(ObjectList, RemovingFromALargeListKeepsEveryOtherMemberFindable) {
    const std::vector<ManagedObject*> all = fakeObjects(5000);
    ObjectList list;
    for (ManagedObject* o : all) list.add(o);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(list.remove(all[i]));
        ASSERT_FALSE(list.contains(all[i]));
        if (i + 1 < all.size()) {
            ASSERT_TRUE(list.contains(all[i + 1]));
            ASSERT_TRUE(list.contains(all.back()));
        }
    }
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace pelorin
