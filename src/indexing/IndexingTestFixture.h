/*
 * Gives a test an in-memory object context and a scratch folder, then drives the indexer against
 * them. A test lays out files with copyFixture() or write(), turns the folder into a project with
 * addProject(), runs index() and reads the outcome back through item(), file() and importPaths().
 * These helpers share the context and the services built in SetUp(), so they work only between
 * SetUp() and TearDown().
 */
#pragma once
// Shared by the indexing tests: a scratch folder holding copies of the
// fixture projects, an in-memory model with the default sidebar groups,
// and the settings services the indexer needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "indexing/ProjectIndexer.h"
#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/store/ObjectContext.h"
#include "BuildPaths.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {

class IndexingTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = temp_.path();
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        // When the defaults cannot be read or are no dictionary, canonical_ stays empty and the
        // test goes on with settings populated from that.
        std::optional<Value> plist =
            readPlistFile(std::filesystem::path(PELORIN_SOURCE_DIR) / "resources" / "AppDefaults.plist");
        if (plist && plist->isDictionary()) canonical_ = *plist->dictionaryPtr();
        // The two groups use their type as sort index, so type 0 sorts before type 1.
        for (int type : {0, 1}) {
            auto* group = context_->insert<LPGroup>();
            group->setGroupType(type);
            group->setSortIndex(type);
        }
        services_.populateSettings = [this](LPProject& project, const Value::Dictionary* configuration) {
            // Settings are made once per project: a second call, such as one with another
            // configuration, fills the same object again.
            LPProjectSettings* settings = project.settings();
            if (!settings) {
                settings = context_->insert<LPProjectSettings>();
                project.setSettings(settings);
            }
            populateProjectSettings(*settings, configuration, Value::Dictionary{}, canonical_);
        };
    }
    void TearDown() override {
        // The model goes here, while the scratch folder lives on until the fixture object itself
        // is destroyed.
        context_.reset();
    }

    // A copy of the fixture project in the scratch folder; its path.
    std::string copyFixture(const std::string& name, const std::string& as = "") {
        std::filesystem::path from = std::filesystem::path(PELORIN_TESTDATA_DIR) / "indexing" / "projects" / name;
        std::filesystem::path to = scratch_ / (as.empty() ? name : as);
        // Links are copied as links, not as the files they lead to. Copying twice to one name
        // throws because existing files are not overwritten; `as` gives the second copy its own
        // name.
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive |
                                            std::filesystem::copy_options::copy_symlinks);
        return to.string();
    }
    std::string path(const std::string& relative) const { return (scratch_ / relative).string(); }
    static void write(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // A project for the folder with populated settings.
    LPProject* addProject(const std::string& folder, bool framework = false,
                          const Value::Dictionary* configuration = nullptr) {
        ProjectIndexer::MadeProject made = ProjectIndexer::makeProject(folder, framework, *context_);
        // An expectation does not stop the test, so a failed addProject() still returns, and its
        // result may be null.
        EXPECT_FALSE(made.failure.has_value());
        if (made.project) services_.populateSettings(*made.project, configuration);
        return made.project;
    }
    // Runs the whole sequence; true when it ran to the end.
    bool index(LPProject* project, const Value::Dictionary* configuration = nullptr,
               IndexFlow flow = IndexFlow::withoutFrameworkLinks) {
        std::optional<ProjectIndexer::IndexFailure> failure =
            ProjectIndexer::index(project, flow, configuration, services_, [] { return false; });
        // Runs after a failed index as well, before the caller looks at the model.
        context_->processPendingChanges();
        return !failure;
    }

    LPFilesystemItem* item(const std::string& fullPath) {
        // The fetch may still give deleted objects, so the first live one is taken.
        for (ManagedObject* o : context_->fetchByValue("LPFilesystemItem", "inputFullPath", fullPath))
            if (!o->isDeleted()) return static_cast<LPFilesystemItem*>(o);
        return nullptr;
    }
    // Null both when no item has this path and when the item there is not a file.
    LPFile* file(const std::string& fullPath) { return dynamic_cast<LPFile*>(item(fullPath)); }

    // The linked files' paths of a file's imports, in order ("-" for a
    // link without a file).
    static std::vector<std::string> importPaths(LPFile* file) {
        std::vector<std::string> out;
        // A link whose file has no input path gives "?", which keeps it apart from "-".
        for (LPImportLink* link : file->imports())
            out.push_back(link->linkedFile() ? link->linkedFile()->inputFullPath().value_or("?") : "-");
        return out;
    }

    TempFolder temp_;
    std::filesystem::path scratch_;
    std::unique_ptr<ObjectContext> context_;
    Value::Dictionary canonical_;
    ProjectIndexer::Services services_;
};

}  // namespace pelorin::testing
