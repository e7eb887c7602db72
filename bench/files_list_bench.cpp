// The files list with a large project: how long the main loop is held while
// the list opens on a project of 20,000 files and while the scope changes
// (to stylesheets, images, a search, and back to all files). Measured with
// the main loop's lag probe (a 5 ms timer; its worst lateness is the longest
// block of work on the main thread), against the same probe over an idle
// main loop of the same length in the same run (the machine's own noise).
// Printed: the worst delay of each phase, its ratio to the reference, and
// whether it keeps within the main loop's goal of 20 ms. Runs on the
// offscreen platform unless a display is set.
//
//   files_list_bench [--files 20000] [--rounds 3]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelStore.h"
#include "platform/MainLoop.h"
#include "platform/MainLoopLagProbe.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"
#include "support/BenchSupport.h"
#include "ui/files/FilesListPane.h"
#include "ui/files/FilesOutlineView.h"
#include "ui/files/FilesTreeController.h"
#include "ui/files/FilesTreeItemModel.h"

namespace fs = std::filesystem;
using namespace pelorin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalMilliseconds = 20.0;

// Turns the main loop until `done`, for at most a minute.
bool spinUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A project of `count` files in folders of 100 (stylesheets, scripts,
// pages and images in turn), made in the store as indexing would.
LPProject* makeProject(ObjectContext& context, const fs::path& root, int count) {
    auto* project = context.insert<LPProject>();
    project->setUuid(std::string("bench-uuid"));
    project->setDisplayValue(std::string("bench"));
    auto* rootFolder = context.insert<LPProjectRootFolder>();
    rootFolder->setInputFullPath(root.string());
    rootFolder->setInputAbbreviatedPath(std::string("/"));
    rootFolder->setFileType(LPFileTypeFolder);
    rootFolder->setParentProject(project);
    project->setRootFolder(rootFolder);
    project->setSettings(context.insert<LPProjectSettings>());
    const LPFileType types[] = {LPFileTypeSCSS, LPFileTypeJavaScript, LPFileTypeKit, LPFileTypePNG};
    LPFolder* folder = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            folder = context.insert<LPFolder>();
            const std::string name = "section" + std::to_string(i / 100);
            folder->setInputFilename(name);
            folder->setInputFullPath((root / name).string());
            folder->setInputAbbreviatedPath(name);
            folder->setFileType(LPFileTypeFolder);
            folder->setShouldIndex(true);
            folder->setParentItem(rootFolder);
            folder->setParentProject(project);
        }
        const LPFileType type = types[i % 4];
        LPFile* file = type == LPFileTypePNG ? static_cast<LPFile*>(context.insert<LPFilePNG>())
                                             : static_cast<LPFile*>(context.insert<LPFileOTHER>());
        const std::string name = "file" + std::to_string(i) + (type == LPFileTypePNG ? ".png" : ".scss");
        file->setInputFilename(name);
        file->setInputFullPath(folder->inputFullPath().value_or("") + "/" + name);
        file->setInputAbbreviatedPath(folder->inputAbbreviatedPath().value_or("") + "/" + name);
        file->setFileType(type);
        file->setOutputAction(std::int64_t{0});
        file->setValid(true);
        file->setParentItem(folder);
        file->setParentProject(project);
    }
    context.processPendingChanges();
    return project;
}

struct Phase {
    std::string name;
    std::vector<double> worst;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int files = 20000;
    int rounds = 3;
    bool keep = false;
    bench::readCountOptions(argc, argv, {{"--files", files}, {"--rounds", rounds}}, keep);
    QApplication application(argc, argv);

    const fs::path folder = bench::makeTempFolder("files-list-bench");
    ModelController::Options options;
    options.store = std::make_shared<ModelStore>(folder / "support", std::string("37000"));
    options.isolated = true;
    options.systemLog = [](const std::string&) {};
    auto model = std::make_unique<ModelController>(std::move(options));
    LPProject* project = makeProject(*model->contexts().mainContext(), folder / "site", files);

    UserDefaults defaults;
    Observable<ObjectID> current{0};
    auto tree = std::make_unique<FilesTreeController>(*model, defaults, current);
    auto list = std::make_unique<FilesListPane>(*tree, defaults, FilesListPane::Services{});
    list->resize(400, 800);
    list->show();
    spinUntil([&] { return !tree->isRebuilding(); });

    auto settled = [&] {
        return !tree->isRebuilding() &&
               list->outlineView()->model()->rowCount() == static_cast<int>(tree->rootItemsCount());
    };
    std::vector<Phase> phases{{"idle loop (reference)", {}}, {"open the project", {}},
                              {"scope: stylesheets", {}},    {"scope: images", {}},
                              {"search \"file1\"", {}},      {"back to all files", {}}};
    for (int round = 0; round < rounds; ++round) {
        current.set(0);
        spinUntil(settled);
        spinFor(std::chrono::milliseconds(50));
        auto measure = [&](Phase& phase, const std::function<void()>& change) {
            MainLoopLagProbe probe;
            probe.start();
            change();
            spinUntil(settled);
            // The list reloads on a later turn than the tree lands.
            spinFor(std::chrono::milliseconds(30));
            probe.stop();
            phase.worst.push_back(probe.worstDelayMilliseconds());
        };
        measure(phases[0], [] {});
        measure(phases[1], [&] { current.set(project->objectID()); });
        measure(phases[2], [&] { tree->setScope(FilesScope::stylesheets); });
        measure(phases[3], [&] { tree->setScope(FilesScope::images); });
        measure(phases[4], [&] { tree->setCustomSearchString(std::string("file1")); });
        measure(phases[5], [&] { tree->setCustomSearchString(std::nullopt); });
    }

    const double reference = std::max(median(phases[0].worst), 0.001);
    std::printf("files list with %d files, %d rounds (median of the rounds' worst main-loop delay)\n", files,
                rounds);
    bool within = true;
    for (const Phase& phase : phases) {
        const double worst = median(phase.worst);
        const bool ok = worst <= kGoalMilliseconds;
        if (&phase != &phases[0]) within = within && ok;
        std::printf("  %-24s %8.2f ms   x_reference %6.2f   %s\n", phase.name.c_str(), worst,
                    worst / reference, ok ? "within 20 ms" : "OVER 20 ms");
    }
    std::printf("%s\n", within ? "every phase kept the main loop within its 20 ms goal"
                               : "some phase held the main loop longer than 20 ms");
    list.reset();
    tree.reset();
    model.reset();
    if (!keep) fs::remove_all(folder);
    return within ? 0 : 1;
}
