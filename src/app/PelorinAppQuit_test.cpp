// Black-box tests of what a quit leaves in the data file: the model the
// application showed before it was asked to quit is there at the next start.
#include <sqlite3.h>

#include <future>

#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppQuitTest : public PelorinAppTest {
protected:
    fs::path storeFile() const { return root_ / "data/com.mirrowdale.Pelorin3/Pelorin8.datastore"; }

    // `count` small files in folders of 50; returns the folder.
    fs::path writeProject(int count) {
        fs::path folder = root_ / "big";
        for (int i = 0; i < count; ++i) {
            const fs::path part = folder / ("part" + std::to_string(i / 50));
            fs::create_directories(part);
            std::ofstream(part / ("p" + std::to_string(i) + ".html")) << "<p>" << i << "</p>\n";
        }
        return folder;
    }

    int listedFiles(const fs::path& project) {
        const json reply = cli({"files", "--limit", "1"}, project).reply();
        return reply.is_object() && reply["result"].is_object() ? reply["result"].value("total", -1) : -1;
    }

    // Rows of the data file's table of files and folders, read through a
    // connection of our own.
    int storedItems() {
        sqlite3* db = nullptr;
        int rows = -1;
        if (sqlite3_open_v2(storeFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM \"LPFilesystemItem\"", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                rows = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return rows;
    }
};

// The save that follows the indexing of an added project runs on the
// store's own thread. Here it is held up by another connection's write lock
// while the application is asked to quit, as a save of a big project is
// still under way for a while after its files are listed: the quit waits for
// it rather than ending the process in the middle of its transaction.
TEST_F(PelorinAppQuitTest, AQuitWaitsForTheSaveUnderWay) {
    const int count = 300;
    const fs::path project = writeProject(count);
    start();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);

    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open_v2(storeFile().c_str(), &lock, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(lock, 10000);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The reply to the add waits for the save, so it is asked for aside.
    std::future<CommandResult> added = std::async(std::launch::async, [&] { return cli({"add", project.string()}); });
    waitForReply({"files", "--limit", "1"}, [&](const json& j) { return j["result"].value("total", -1) == count; },
                 project);
    app_->terminate(SIGTERM);
    // While the lock is held the save cannot finish, so neither can the quit.
    const bool endedWhileLocked = finished_.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    EXPECT_FALSE(endedWhileLocked) << "the application ended while its save was still waiting";
    EXPECT_EQ(sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(lock);

    ProcessResult quit = stop(SIGTERM);
    EXPECT_EQ(quit.terminationStatus, 0) << quit.standardError;
    added.wait();
    // The project's root folder, its 6 folders and its files.
    EXPECT_EQ(storedItems(), count + 7);
    start();
    EXPECT_EQ(listedFiles(project), count);
}

}  // namespace
}  // namespace pelorin
