// The object store at project scale: a model of 100,000 files in 1,000
// folders is built, saved to a new store file, and opened again (the whole
// graph is loaded at open). Reports the times, the store file's size, and the
// save time as a ratio to a plain SQLite insert of the same number of rows
// measured in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "model/Entities.h"
#include "model/ModelStore.h"
#include "platform/NotificationCenter.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

// The two counts multiply to 100,000 files, and both the model and the raw insert loop take their
// size from them. The reopen check looks up folder500/file50.scss, so there must be more than 500
// folders and more than 50 files in each.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

// The process id keeps simultaneous runs apart, and a leftover folder of the same name is emptied
// first. The caller removes the folder when its iteration ends.
fs::path benchDir(const char* name) {
    fs::path d = fs::temp_directory_path() / ("pelorin-store-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Adds the main file and SQLite's two side files, since in WAL mode saved data may still sit in
// "-wal". A file that is absent sets the error code and counts as nothing.
std::uintmax_t storeSize(const fs::path& file) {
    std::uintmax_t size = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        fs::path p = file;
        // Appends to the file name itself, where "/=" would add a path component.
        p += suffix;
        auto s = fs::file_size(p, ec);
        if (!ec) size += s;
    }
    return size;
}

// Fills the given context without saving it, so the caller can time building and saving apart. It
// inserts 191,002 objects: one project, one root folder, 1,000 folders, 100,000 files and 90,000
// import links.
void buildModel(ObjectContext& c) {
    auto* project = c.insert<LPProject>();
    project->setUuid("BENCH");
    auto* root = c.insert<LPProjectRootFolder>();
    root->setInputFullPath("/bench/site");
    root->setInputAbbreviatedPath("/");
    root->setFileType(LPFileTypeFolder);
    project->setRootFolder(root);
    root->setParentProject(project);
    for (int f = 0; f < kFolders; ++f) {
        auto* folder = c.insert<LPFolder>();
        std::string rel = "/folder" + std::to_string(f);
        folder->setInputFullPath("/bench/site" + rel);
        folder->setInputAbbreviatedPath(rel);
        folder->setInputFilename("folder" + std::to_string(f));
        folder->setFileType(LPFileTypeFolder);
        folder->setShouldIndex(true);
        folder->setParentItem(root);
        folder->setParentProject(project);
        // Starts afresh in each folder, so no import link crosses from one folder to the next.
        LPFileSCSS* previous = nullptr;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            auto* file = c.insert<LPFileSCSS>();
            std::string name = "file" + std::to_string(i) + ".scss";
            std::string relName = rel;
            relName += '/';
            relName += name;
            file->setInputFullPath("/bench/site" + relName);
            file->setInputAbbreviatedPath(relName);
            file->setInputFilename(name);
            file->setOutputFullPath("/bench/site/build" + rel + "/file" + std::to_string(i) + ".css");
            file->setOutputAbbreviatedPath("/build" + rel + "/file" + std::to_string(i) + ".css");
            file->setFileType(LPFileTypeSCSS);
            file->setOutputAction(0);
            file->setOutputFlags(0);
            file->setAttributeFlags(0);
            file->setOutputStyle(3);
            file->setSourceMapStyle(0);
            file->setShouldRunAutoprefixer(true);
            file->setParentItem(folder);
            file->setParentProject(project);
            // Links form chains of ten files: file0 to file9 are joined by nine links, file10
            // starts a new chain, and a folder ends up with 90 links.
            if (previous && i % 10 != 0) {  // one import link in nine files of ten
                auto* link = c.insert<LPImportLink>();
                link->setType(2);
                link->setRawImportPathInBaseFile(name);
                // The earlier file is the importer and the current one its target, so the raw path
                // is the current file's name.
                link->setBaseFile(previous);
                link->setLinkedFile(file);
                link->setParentProject(project);
            }
            previous = file;
        }
    }
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Set by the raw insert benchmark and read by BM_BuildSaveReopen; it stays 0 when the former has
// not run.
double referenceSeconds = 0;

// Reference: the same number of rows, eight columns each, inserted with one
// prepared statement in one transaction.
void BM_ReferenceRawInsert(benchmark::State& state) {
    for (auto _ : state) {
        fs::path dir = benchDir("raw");
        sqlite3* db = nullptr;
        sqlite3_open((dir / "raw.db").c_str(), &db);
        // Journal mode and table are set up before the clock starts, so only the insert
        // transaction is measured.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE t (id INTEGER PRIMARY KEY, a, b, c, d, e, f, g, h)",
                     nullptr, nullptr, nullptr);
        auto start = std::chrono::steady_clock::now();
        // Without an explicit transaction SQLite would commit after each row, and the commits
        // would dominate the time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        for (int i = 1; i <= kFolders * kFilesPerFolder; ++i) {
            std::string path = "/bench/site/folder" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".scss";
            sqlite3_bind_int64(st, 1, i);
            sqlite3_bind_text(st, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            // "/bench/site" is 11 characters long, so this binds the path relative to the site:
            // for i = 250, "/folder2/file250.scss".
            sqlite3_bind_text(st, 3, path.c_str() + 11, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 5, 4);
            sqlite3_bind_int64(st, 6, 0);
            sqlite3_bind_int64(st, 7, 3);
            sqlite3_bind_int64(st, 8, i / 100);
            sqlite3_bind_int64(st, 9, 1);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        // The statement must be finalized before the close below, because sqlite3_close refuses a
        // connection that still has one.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Taken after COMMIT, so the cost of committing is part of the reference.
        referenceSeconds = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(referenceSeconds);
        sqlite3_close(db);
        fs::remove_all(dir);
    }
}
BENCHMARK(BM_ReferenceRawInsert)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuildSaveReopen(benchmark::State& state) {
    // Declared outside the loop so that it outlives each context that is pointed at it.
    NotificationCenter quiet;
    for (auto _ : state) {
        fs::path dir = benchDir("model");
        double build = 0, save = 0, open = 0;
        std::size_t objects = 0, loaded = 0;
        {
            ModelStore store(dir, "1");
            store.prepareContainingDirectory();
            auto c = store.makeMainContext(store.openCoordinator());
            c->setNotificationCenter(&quiet);
            auto t0 = std::chrono::steady_clock::now();
            buildModel(*c);
            // Falls before t1, so its cost counts as building and not as saving.
            c->processPendingChanges();
            auto t1 = std::chrono::steady_clock::now();
            std::string error;
            // SkipWithError only marks the run as failed; the rest of the loop body still
            // executes.
            if (!c->save(&error)) state.SkipWithError(error.c_str());
            auto t2 = std::chrono::steady_clock::now();
            build = seconds(t1 - t0);
            save = seconds(t2 - t1);
            objects = c->registeredObjectCount();
        }
        // Measured once the first store and its context have gone out of scope, and before the
        // store is opened again.
        std::uintmax_t size = storeSize(dir / ModelStore::dataFileName);
        {
            ModelStore store(dir, "1");
            auto t0 = std::chrono::steady_clock::now();
            // The timed span covers both opening the coordinator and making the context.
            auto c = store.makeMainContext(store.openCoordinator());
            open = seconds(std::chrono::steady_clock::now() - t0);
            loaded = c->registeredObjectCount();
            // Looks up one known file by its full path, after the open time has been taken.
            auto found = c->fetchByValue("LPFilesystemItem", "inputFullPath",
                                         "/bench/site/folder500/file50.scss");
            if (found.size() != 1 || loaded != objects) state.SkipWithError("reopened model differs");
        }
        // Only saving and opening make up the reported time; building appears just as a counter.
        state.SetIterationTime(save + open);
        state.counters["objects"] = static_cast<double>(objects);
        state.counters["build_s"] = build;
        state.counters["save_s"] = save;
        state.counters["open_s"] = open;
        state.counters["store_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
        // Left out when there is no reference time, which also avoids dividing by zero.
        if (referenceSeconds > 0) state.counters["save_vs_raw_insert"] = save / referenceSeconds;
        fs::remove_all(dir);
    }
}
BENCHMARK(BM_BuildSaveReopen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same model made in a work context and handed to the main context in
// one change set (the path indexing takes), then saved.
void BM_WorkContextApply(benchmark::State& state) {
    NotificationCenter quiet;
    for (auto _ : state) {
        fs::path dir = benchDir("work");
        ModelStore store(dir, "1");
        store.prepareContainingDirectory();
        auto main = store.makeMainContext(store.openCoordinator());
        main->setNotificationCenter(&quiet);
        auto work = main->makeWorkContext();
        auto t0 = std::chrono::steady_clock::now();
        buildModel(*work);
        auto t1 = std::chrono::steady_clock::now();
        std::string error;
        // This save must come before the one on the main context, which otherwise would have none
        // of the built objects to write.
        if (!work->save(&error)) state.SkipWithError(error.c_str());
        auto t2 = std::chrono::steady_clock::now();
        if (!main->save(&error)) state.SkipWithError(error.c_str());
        auto t3 = std::chrono::steady_clock::now();
        // Unlike BM_BuildSaveReopen, the reported time here includes building the model.
        state.SetIterationTime(seconds(t3 - t0));
        state.counters["work_build_s"] = seconds(t1 - t0);
        state.counters["apply_to_main_s"] = seconds(t2 - t1);
        state.counters["save_s"] = seconds(t3 - t2);
        state.counters["objects"] = static_cast<double>(main->registeredObjectCount());
        // Both contexts are released before their folder is deleted, the work context ahead of the
        // main one it was made from.
        work.reset();
        main.reset();
        fs::remove_all(dir);
    }
}
BENCHMARK(BM_WorkContextApply)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Benchmarks run in the order they are registered, so the raw insert comes first and its time is
// ready for the ratio.
BENCHMARK_MAIN();
