/*
 * Gives each test its own in-memory object context, a site folder on disk and a capture of the
 * syncer's log lines. A test body usually builds a project with makeProject, hangs files under its
 * root folder with addFile, and reads results through valueAt and logged. The log sink is set on
 * SettingsSyncer itself, not on an instance, so SetUp installs it and TearDown must take it out
 * again.
 */
#pragma once
// Shared setup of the tests of applying configuration files: an in-memory
// context of the project model, a project whose root folder is a real
// temporary folder, files in it, the model's messages collected, and the
// JSON fixtures of testdata/syncer. Header only; used by *_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "model/SettingsSyncer.h"
#include "platform/Json.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/TempFolder.h"
#include "BuildPaths.h"

namespace pelorin::testing {

using Dict = Value::Dictionary;

// The value reached through nested dictionaries by the keys of `path`, or null.
template <typename Keys>
const Value* valueAt(const Dict& top, const Keys& path) {
    // Stays null for an empty path, since only a found key sets it.
    const Value* value = nullptr;
    const Dict* dictionary = &top;
    for (const auto& key : path) {
        if (!dictionary) return nullptr;
        auto it = dictionary->find(key);
        if (it == dictionary->end()) return nullptr;
        value = &it->second;
        // A value that is no dictionary is fine as the last step but ends the walk if keys remain:
        // in {"a": {"b": 1}} the path a, b gives the 1, while a, b, c gives null. The result
        // points into `top` and is valid only as long as that is.
        dictionary = value->dictionaryPtr();
    }
    return value;
}

// Lets callers write the path as a braced list, from which the template could not deduce Keys.
inline const Value* valueAt(const Dict& top, std::initializer_list<std::string> path) {
    // The explicit template argument matters: a plain valueAt(top, path) would pick this overload
    // again and recurse without end.
    return valueAt<std::initializer_list<std::string>>(top, path);
}

// A JSON object of testdata/syncer.
inline Dict syncerFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(PELORIN_TESTDATA_DIR) / "syncer" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::optional<Value> parsed = parseJson(text.str());
    if (!parsed || !parsed->isDictionary()) {
        // Records a failure without stopping the test, which goes on with an empty dictionary.
        ADD_FAILURE() << "fixture " << name << " is not a JSON object";
        return {};
    }
    // Returned as a copy, because `parsed` ends with this function.
    return *parsed->dictionaryPtr();
}

class SyncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ObjectContext::makeInMemory(projectObjectModel());
        root_ = folder_ / "site";
        std::filesystem::create_directories(root_);
        SettingsSyncer::setLogSink([this](const std::string& line) { logs_.push_back(line); });
    }
    void TearDown() override {
        // The sink captures `this`, so it must be gone before the fixture is destroyed.
        SettingsSyncer::setLogSink({});
        folder_.remove();
    }

    ObjectContext& context() { return *context_; }
    const Dict& canonical() { return SettingsSyncer::canonicalDefaults(); }

    // A project rooted at root_ (optionally with populated settings).
    LPProject* makeProject(bool withSettings = true, const Dict* configuration = nullptr) {
        auto* project = context_->insert<LPProject>();
        auto* root = context_->insert<LPProjectRootFolder>();
        root->setInputFullPath(root_.string());
        root->setInputAbbreviatedPath(std::string("/"));
        root->setFileType(LPFileTypeFolder);
        root->setParentProject(project);
        project->setRootFolder(root);
        project->setDisplayValue(std::string("site"));
        // userDefaults_ is read at this moment; a test that wants user defaults to count here
        // fills it before calling makeProject.
        if (withSettings) SettingsSyncer::populateSettingsEntity(*project, configuration, userDefaults_, canonical());
        context_->processPendingChanges();
        return project;
    }

    // A file of the project at "/relative/path" below the root folder, in
    // the folders the path names (made in the model and, when asked, on disk).
    template <class File = LPFile>
    File* addFile(LPProject* project, const std::string& entity, const std::string& relative, LPFileType type,
                  bool onDisk = false) {
        LPFilesystemItem* parent = project->rootFolder();
        std::string walked;
        // `relative` must start with a slash and name a file. Dropping the slash avoids an empty
        // first component: "/css/a/x.css" splits into css, a and x.css.
        std::stringstream parts(relative.substr(1));
        std::vector<std::string> components;
        for (std::string part; std::getline(parts, part, '/');) components.push_back(part);
        // Stops before the last component, the file name; for the example above `walked` becomes
        // "/css", then "/css/a".
        for (std::size_t i = 0; i + 1 < components.size(); ++i) {
            walked += "/" + components[i];
            LPFilesystemItem* folder = nullptr;
            for (LPFilesystemItem* child : parent->childItems()) {
                // A folder made by an earlier call is found by its path and reused, so files in
                // the same folder share one parent.
                if (child->inputAbbreviatedPath() == std::optional<std::string>(walked)) folder = child;
            }
            if (!folder) {
                folder = context_->insert<LPFolder>();
                folder->setInputFullPath(root_.string() + walked);
                folder->setInputAbbreviatedPath(walked);
                folder->setFileType(LPFileTypeFolder);
                folder->setParentProject(project);
                folder->setParentItem(parent);
            }
            parent = folder;
        }
        // The cast is unchecked: `entity` has to name the entity that File stands for.
        auto* file = static_cast<File*>(context_->insertNewObject(entity));
        file->setInputFullPath(root_.string() + relative);
        file->setInputAbbreviatedPath(relative);
        file->setInputFilename(components.back());
        file->setFileType(type);
        file->setParentProject(project);
        file->setParentItem(parent);
        if (onDisk) {
            // Cuts at the last slash, so "/css/a/x.css" creates "/css/a" below the root, and
            // "/x.css" just the root itself.
            std::filesystem::create_directories((root_.string() + relative.substr(0, relative.rfind('/'))));
            std::ofstream(root_.string() + relative) << "x";
        }
        return file;
    }

    static Dict fixture(const std::string& name) { return syncerFixture(name); }

    // Case-sensitive substring search over the lines collected since SetUp.
    bool logged(const std::string& fragment) const {
        for (const std::string& line : logs_) {
            if (line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<ObjectContext> context_;
    TempFolder folder_{"pelorin-syncer"};
    std::filesystem::path root_;
    Dict userDefaults_;
    std::vector<std::string> logs_;
};

}  // namespace pelorin::testing
