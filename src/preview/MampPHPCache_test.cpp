/*
 * Runs the php.ini edit and the offer logic against a made-up MAMP tree in a temporary folder. The
 * first test writes files that should and should not qualify, edits them twice and compares
 * contents, permissions and alerts. The others cover a missing installation and the bundle date
 * that decides whether to offer.
 */
#include "preview/MampPHPCache.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class MampPHPCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base = temp_.path();
        mamp = base / "MAMP";
        fs::create_directories(mamp / "bin/php/php8.2/conf");
        fs::create_directories(mamp / "bin/php/php7.4/conf");
        // A hidden folder, to show that the walk goes into those as well.
        fs::create_directories(mamp / ".hidden");
        fs::create_directories(mamp / "conf");
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The substitute text makes a comparison fail with a readable message when the file cannot be
    // read.
    static std::string read(const fs::path& path) { return AtomicFile::read(path).value_or("<unreadable>"); }

    testing::TempFolder temp_;
    fs::path base;
    fs::path mamp;
};

TEST_F(MampPHPCacheTest, AppendsTheSettingOnceToFilesThatLoadTheCache) {
    const std::string loads = "[opcache]\nzend_extension=\"/x/opcache.so\"\n";
    write(mamp / "bin/php/php8.2/conf/php.ini", loads);
    write(mamp / ".hidden/PHP.INI", loads);
    write(mamp / "bin/php/php7.4/conf/php.ini", "opcache.enable=1\n");  // cache not loaded
    write(mamp / "conf/php.ini.default", loads);                        // not a php.ini
    // Loads the cache but already carries the marker, so it must be passed over.
    write(mamp / "conf/php.ini", loads + std::string(MampPHPCache::markerLine) + "\n opcache.enable=Off");
    write(mamp / "bin/php/php7.4/conf/Php.ini", "\xff\xfe opcache.so");  // not UTF-8
    ::chmod((mamp / "bin/php/php8.2/conf/php.ini").c_str(), 0640);

    auto outcome = MampPHPCache::disableOPCache(mamp);
    EXPECT_TRUE(outcome.folderFound);
    // Of the six files written, only the php8.2 one and the hidden PHP.INI qualify.
    EXPECT_EQ(outcome.modified.size(), 2u);
    EXPECT_EQ(read(mamp / "bin/php/php8.2/conf/php.ini"),
              loads + "\n\n; Modifications by Pelorin to disable OPCache\n opcache.enable=Off");
    EXPECT_EQ(read(mamp / ".hidden/PHP.INI"), loads + std::string(MampPHPCache::appendedBlock));
    EXPECT_EQ(read(mamp / "bin/php/php7.4/conf/php.ini"), "opcache.enable=1\n");
    EXPECT_EQ(read(mamp / "conf/php.ini.default"), loads);
    struct stat st {};
    ::stat((mamp / "bin/php/php8.2/conf/php.ini").c_str(), &st);
    // The edit must keep the mode set beforehand; the mask removes the file-type bits that stat
    // reports along with it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(outcome.alert().messageText, "Success");

    // Both edited files now hold the marker, so the second run finds nothing to do and must leave
    // the block in place once.
    auto again = MampPHPCache::disableOPCache(mamp);
    EXPECT_TRUE(again.modified.empty());
    EXPECT_EQ(again.alert().messageText, "No Changes Needed");
    EXPECT_EQ(read(mamp / ".hidden/PHP.INI"), loads + std::string(MampPHPCache::appendedBlock));
}

TEST_F(MampPHPCacheTest, MissingMampIsReportedAndNotOffered) {
    auto outcome = MampPHPCache::disableOPCache(base / "nowhere");
    EXPECT_FALSE(outcome.folderFound);
    EXPECT_EQ(outcome.alert().messageText, "Unable To Find MAMP");
    EXPECT_TRUE(outcome.alert().buttons.empty());
    EXPECT_FALSE(MampPHPCache::bundleModificationDate(base / "nowhere"));
}

TEST_F(MampPHPCacheTest, OffersOncePerBundleDate) {
    // An empty directory is enough, since only the modification date of that name is read.
    fs::create_directories(mamp / "MAMP.app");
    auto date = MampPHPCache::bundleModificationDate(mamp);
    ASSERT_TRUE(date);
    EXPECT_TRUE(MampPHPCache::shouldOffer(*date, std::nullopt));
    EXPECT_FALSE(MampPHPCache::shouldOffer(*date, *date));
    // A bundle one minute newer than the last check is offered again, while the equal date above
    // is not.
    EXPECT_TRUE(MampPHPCache::shouldOffer(Date{date->secondsSinceReferenceDate + 60}, *date));
    EXPECT_EQ(MampPHPCache::offer().buttons, (std::vector<std::string>{"Disable Caching", "Skip", "Help"}));
}

}  // namespace
}  // namespace pelorin
