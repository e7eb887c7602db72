// The task groups of a whole-project build, built from small projects in an
// in-memory store, and cancelling a build.
#include "pipeline/Build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {
namespace {

// Gives each test an in-memory project with a root folder and settings, plus helpers that add
// files and steps and turn a finished build into short texts that can be compared.
class BuildGroups : public ::testing::Test {
  protected:
    // Tests that loop over cases also call this by hand. A new context replaces the old one, so
    // pointers obtained before the call must not be used afterwards.
    void SetUp() override {
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        context_->setNotificationCenter(&center_);
        project_ = context_->insert<LPProject>();
        auto* root = context_->insert<LPProjectRootFolder>();
        root->setInputFullPath("/p/site");
        root->setShouldIndex(true);
        root->setOutputAction(0);
        root->setParentProject(project_);
        project_->setRootFolder(root);
        settings_ = context_->insert<LPProjectSettings>();
        // On by default here because a build only starts with cleaning while its build folder is
        // in use.
        settings_->setBuildFolderActive(true);
        project_->setSettings(settings_);
    }

    // T chooses the stored entity and the type argument the file type, so callers have to keep the
    // two in step. An action of 0 processes the file, 1 ignores it and 2 copies it.
    template <class T>
    T* file(const std::string& name, LPFileType type, std::int64_t action = 0) {
        auto* f = context_->insert<T>();
        f->setInputFullPath("/p/site/" + name);
        f->setInputFilename(name);
        f->setOutputFullPath("/p/site/build/" + name);
        f->setFileType(type);
        f->setOutputAction(action);
        f->setParentProject(project_);
        return f;
    }
    // Steps join the project in the order of the calls, which is the order the build is expected
    // to keep. Only script steps receive a user script.
    LPBuildStep* step(std::int64_t type, const std::vector<LPFilesystemItem*>& items = {}) {
        auto* s = context_->insert<LPBuildStep>();
        s->setStepType(type);
        s->setName("step " + std::to_string(project_->buildSteps().size()));
        for (LPFilesystemItem* item : items) s->addItemsToProcessObject(item);
        if (type == BuildSteps::runScript) s->setUserScript(context_->insert<LPUserScript>());
        project_->addBuildStepsObject(s);
        return s;
    }

    // One text per group: its type and the names of its files and items.
    static std::vector<std::string> describe(const Build& build) {
        std::vector<std::string> out;
        for (const auto& group : build.taskGroups()) {
            std::vector<std::string> names;
            for (LPFile* f : group->filesToProcess()) names.push_back(*f->inputFilename());
            for (LPFilesystemItem* i : group->itemsToCopy()) names.push_back(*i->inputFilename());
            // Sorted so that the comparison does not depend on the order of files inside a group;
            // the order of the groups themselves is kept.
            std::sort(names.begin(), names.end());
            std::string text = std::to_string(static_cast<int>(group->groupType()));
            for (const std::string& n : names) text += " " + n;
            out.push_back(text);
        }
        return out;
    }
    static std::vector<bool> refreshes(const Build& build) {
        std::vector<bool> out;
        for (const auto& group : build.taskGroups()) out.push_back(!group->skipBrowserRefresh());
        return out;
    }

    // Declared before the context, which holds its address, so that it is destroyed after the
    // context.
    NotificationCenter center_;
    std::unique_ptr<ObjectContext> context_;
    LPProject* project_ = nullptr;
    LPProjectSettings* settings_ = nullptr;
};

// Without build steps the files fall into two groups, stylesheets and scripts first and the rest
// after, so that a refresh waits until both are through.
TEST_F(BuildGroups, StylesheetsAndScriptsComeFirstAndOnlyTheLastGroupRefreshes) {
    file<LPFileCSS>("a.css", LPFileTypeCSS);
    file<LPFileJSON>("d.json", LPFileTypeJSON);
    file<LPFileOTHER>("n.txt", LPFileTypeOther, 2);
    file<LPFileCSS>("ignored.css", LPFileTypeCSS, 1);
    // Left out because another file creates it; its maker is itself set to ignore, so neither
    // appears in a group.
    file<LPFileJSON>("made.json", LPFileTypeJSON)
        ->setCreatedByFile(file<LPFileJSON>("maker.json", LPFileTypeJSON, 1));
    file<LPFileCSS>("shadow.css", LPFileTypeCSS)->setIsShadowItem(true);
    std::shared_ptr<Build> build = Build::make(project_, false);
    EXPECT_EQ(describe(*build), (std::vector<std::string>{"0 a.css", "0 d.json n.txt"}));
    EXPECT_EQ(refreshes(*build), (std::vector<bool>{false, true}));
    // Six files and the maker go in, but only a.css, d.json and n.txt count: the others are
    // ignored, created by another file, or shadow items.
    EXPECT_EQ(build->numberOfItemsTotal(), 3);
}

TEST_F(BuildGroups, BuildStepsKeepTheirOrder) {
    struct Case {
        const char* name;
        bool clean;
        std::vector<std::int64_t> steps;  // 0 listed items (a.css), 1 remaining, 2 script, 7 unknown
        std::vector<std::string> groups;
    };
    const std::vector<Case> cases = {
        {"clean, listed items, remaining, script",
         true,
         {0, 1, 2},
         {"4", "0 a.css", "0 b.js", "0 d.json", "3"}},
        {"clean, script, remaining", true, {2, 1}, {"4", "3", "0 a.css b.js", "0 d.json"}},
        {"script without a remaining step", false, {2}, {"0 a.css b.js", "0 d.json", "3"}},
        {"an unknown step takes no place", false, {7, 2, 1}, {"3", "0 a.css b.js", "0 d.json"}},
        {"a listed step without items adds nothing", false, {1}, {"0 a.css b.js", "0 d.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh project; otherwise files and steps of earlier cases would
        // pile up.
        SetUp();
        LPFile* a = file<LPFileCSS>("a.css", LPFileTypeCSS);
        file<LPFileJS>("b.js", LPFileTypeJavaScript);
        file<LPFileJSON>("d.json", LPFileTypeJSON);
        // Only a step of type 0 lists a file; the other kinds are given none.
        for (std::int64_t type : c.steps)
            step(type, type == 0 ? std::vector<LPFilesystemItem*>{a} : std::vector<LPFilesystemItem*>{});
        std::shared_ptr<Build> build = Build::make(project_, c.clean);
        EXPECT_EQ(describe(*build), c.groups);
        // However many groups there are, only the last may refresh, so browsers do not reload
        // halfway through a build.
        std::vector<bool> expected(c.groups.size(), false);
        expected.back() = true;
        EXPECT_EQ(refreshes(*build), expected);
    }
}

// Cleaning empties the build folder in use: a project that builds beside
// its sources is never cleaned, whoever asks.
TEST_F(BuildGroups, OnlyAProjectUsingItsBuildFolderStartsByCleaningIt) {
    // An explicit answer wins over the project's setting, and an empty one falls back to it. Both
    // are overruled when the build folder is not active: {false, true, true} still expects no
    // cleaning.
    struct Case {
        bool active;
        bool setting;
        std::optional<bool> asked;
        bool cleans;
    };
    const Case cases[] = {
        {true, true, std::nullopt, true},   {true, false, std::nullopt, false}, {true, false, true, true},
        {true, true, false, false},         {false, true, std::nullopt, false}, {false, false, true, false},
        {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "active " << c.active << ", setting " << c.setting << ", asked "
                                          << (c.asked ? (*c.asked ? "yes" : "no") : "-"));
        SetUp();
        file<LPFileCSS>("a.css", LPFileTypeCSS);
        settings_->setBuildFolderActive(c.active);
        settings_->setCleanBuild(c.setting);
        std::shared_ptr<Build> build = Build::make(project_, c.asked);
        // A clean group holds no files, so its whole text is its type number, 4.
        EXPECT_EQ(describe(*build).front() == "4", c.cleans);  // the clean group comes first
    }
}

// The only file is ignored, yet the build still holds one processing group without items instead
// of an empty list.
TEST_F(BuildGroups, AProjectWithNothingToBuildHasOneEmptyGroup) {
    file<LPFileCSS>("a.css", LPFileTypeCSS, 1);
    std::shared_ptr<Build> build = Build::make(project_, false);
    EXPECT_EQ(describe(*build), std::vector<std::string>{"0"});
}

TEST_F(BuildGroups, CancellingStopsEveryGroupAndEndsTheBuildAsAborted) {
    file<LPFileCSS>("a.css", LPFileTypeCSS);
    step(BuildSteps::processAllRemaining);
    step(BuildSteps::runScript);
    // Turned off so that the later change of abortBuildOnFirstError to true can come only from the
    // cancelling.
    settings_->setAbortBuildOnError(false);
    std::shared_ptr<Build> build = Build::make(project_, false);
    ASSERT_EQ(build->taskGroups().size(), 3u);
    EXPECT_FALSE(build->abortBuildOnFirstError());
    EXPECT_TRUE(build->spinnerItem()->canCancel());

    // A request that names some other spinner must leave this build running.
    SpinnerItem other;
    build->cancelRequestedForSpinnerItem(other);
    EXPECT_FALSE(build->wasCancelled());

    // Goes through the spinner, as a user's cancel would, which also proves that the build listens
    // to its own spinner.
    build->spinnerItem()->cancel();
    EXPECT_TRUE(build->wasCancelled());
    EXPECT_FALSE(build->spinnerItem()->canCancel());
    // The build-step script that follows must not run: the build ends as
    // aborted, whatever the project says about errors.
    EXPECT_TRUE(build->abortBuildOnFirstError());
    // Groups that have not started are flagged too, so none of them begins work after the cancel.
    for (const auto& group : build->taskGroups()) EXPECT_TRUE(group->abortProcessing());
}

// One stylesheet and three JSON files make four items over two groups, so one completed item is 1
// / 4, or 25 percent.
TEST_F(BuildGroups, ProgressCountsOverAllGroups) {
    file<LPFileCSS>("a.css", LPFileTypeCSS);
    file<LPFileJSON>("d.json", LPFileTypeJSON);
    file<LPFileJSON>("e.json", LPFileTypeJSON);
    file<LPFileJSON>("f.json", LPFileTypeJSON);
    std::shared_ptr<Build> build = Build::make(project_, false);
    EXPECT_TRUE(build->spinnerItem()->isDeterminate());
    build->setNumberOfItemsCompleted(1);
    EXPECT_DOUBLE_EQ(build->progressPercentage(), 25.0);
    // Each call moves on by one group and has no way back here: the first two calls give the
    // groups in order and the third gives null.
    EXPECT_EQ(build->nextTaskGroupToProcess(), build->taskGroups()[0]);
    EXPECT_EQ(build->nextTaskGroupToProcess(), build->taskGroups()[1]);
    EXPECT_EQ(build->nextTaskGroupToProcess(), nullptr);
}

}  // namespace
}  // namespace pelorin
