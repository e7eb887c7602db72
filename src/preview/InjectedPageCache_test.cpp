#include "preview/InjectedPageCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "preview/PreviewTestFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class InjectedPageCacheTest : public ::testing::Test {
protected:
    std::string page(const std::string& name) const { return folder.publicRoot() + "/" + name; }

    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Dates the file's modification an hour back; its change time is now.
    static void age(const std::string& path) {
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    }
    static std::string ctime(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    }

    testing::PreviewTestFolder folder;
    InjectedPageCache cache;
    const std::string script = "<script>x</script>";
};

TEST_F(InjectedPageCacheTest, InsertsTheScriptAndRefusesWhatIsNotARegularPage) {
    auto bytes = cache.find(page("page.html"), script, 1 << 20).bytes;
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "<html><head><script>x</script></head><body>page</body></html>");
    EXPECT_FALSE(cache.find(page("fifo.txt"), script, 1 << 20).bytes);          // a named pipe: never opened
    EXPECT_FALSE(cache.find(page("style.css"), script, 1 << 20).bytes);         // no place for the script
    EXPECT_FALSE(cache.find(page("missing.html"), script, 1 << 20).bytes);
    EXPECT_FALSE(cache.find(page("page.html"), script, 10).bytes);              // above the size cap
    fs::create_symlink(page("page.html"), page("link.html"));
    EXPECT_FALSE(cache.find(page("link.html"), script, 1 << 20).bytes);         // links are resolved before
}

// A page is kept only once its file has been still for a moment, and a
// rewrite that keeps size and modification time is still seen (its change
// time moves).
TEST_F(InjectedPageCacheTest, KeepsSettledPagesAndSeesEveryRewrite) {
    const std::string path = page("page.html");
    auto fresh1 = cache.find(path, script, 1 << 20).bytes;
    auto fresh2 = cache.find(path, script, 1 << 20).bytes;
    EXPECT_NE(fresh1, fresh2) << "a page written just now was kept";

    age(path);
    // The change time of the aging itself is recent: wait until it settles.
    const auto settledBy = std::chrono::system_clock::now() + std::chrono::milliseconds(1100);
    while (std::chrono::system_clock::now() < settledBy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto kept1 = cache.find(path, script, 1 << 20).bytes;
    auto kept2 = cache.find(path, script, 1 << 20).bytes;
    EXPECT_EQ(kept1, kept2) << "a settled page was read again";
    EXPECT_EQ(cache.size(), 1u);

    // The same page with another script is another page.
    auto other = cache.find(path, "<script>y</script>", 1 << 20).bytes;
    ASSERT_TRUE(other);
    EXPECT_NE(other->find("<script>y</script>"), std::string::npos);

    // Same size, modification time put back: the change time tells.
    const auto written = fs::last_write_time(path);
    const std::string before = ctime(path);
    write(path, "<html><head></head><body>EGAP</body></html>");
    fs::last_write_time(path, written);
    ASSERT_NE(ctime(path), before);
    auto rewritten = cache.find(path, script, 1 << 20).bytes;
    ASSERT_TRUE(rewritten);
    EXPECT_NE(rewritten->find("EGAP"), std::string::npos);
}

TEST_F(InjectedPageCacheTest, ForgetsTheLeastRecentlyUsedPagesBeyondItsLimits) {
    InjectedPageCache small(InjectedPageCache::Limits{2, 1 << 20});
    for (const char* name : {"a.html", "b.html", "c.html"}) {
        write(page(name), std::string("<html><head></head>") + name + "</html>");
        age(page(name));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto a = small.find(page("a.html"), script, 1 << 20).bytes;
    auto b = small.find(page("b.html"), script, 1 << 20).bytes;
    EXPECT_EQ(small.find(page("a.html"), script, 1 << 20).bytes, a);  // a is now the most recent
    (void)small.find(page("c.html"), script, 1 << 20);  // b goes
    EXPECT_EQ(small.size(), 2u);
    EXPECT_EQ(small.find(page("a.html"), script, 1 << 20).bytes, a);
    EXPECT_NE(small.find(page("b.html"), script, 1 << 20).bytes, b);
}

}  // namespace
}  // namespace pelorin
