/*
 * Sets up an in-memory object context with a project, its root folder and its settings, then adds
 * files and folders on request. The constructor links the fixed objects first, because each later
 * item is attached to that project and gets its paths under the same root. The plain pointers
 * refer to objects made in the context, so use them only while the model lives.
 */
#pragma once
// A small in-memory project for the task-group tests: a root folder, its
// settings, and items made by kind, path, output path and output action.
#include <memory>
#include <optional>
#include <string>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin::testing {

class TaskGroupTestModel {
  public:
    explicit TaskGroupTestModel(std::string root = "/work/site") : root_(std::move(root)) {
        context = ObjectContext::makeInMemory(projectObjectModel());
        project = context->insert<LPProject>();
        project->setDisplayValue(std::string("Site"));
        auto* folder = context->insert<LPProjectRootFolder>();
        folder->setInputFullPath(root_);
        project->setRootFolder(folder);
        settings = context->insert<LPProjectSettings>();
        project->setSettings(settings);
    }

    // A file of the project; `entity` as "LPFileSCSS", `type` its LPFileType.
    template <class T = LPFile>
    T* file(const std::string& relativePath, LPFileType type,
            std::optional<std::string> output = std::nullopt, std::int64_t action = 0,
            const char* entity = "LPFileOTHER") {
        // The cast is unchecked, so T has to fit the class that `entity` creates.
        auto* item = static_cast<T*>(context->insertNewObject(entity));
        item->setInputFullPath(root_ + "/" + relativePath);
        // For "css/a.scss" the slash is at 3 and the name starts at 4. Without a slash, npos + 1
        // wraps to 0 and the whole path is the name.
        item->setInputFilename(relativePath.substr(relativePath.find_last_of('/') + 1));
        if (output) item->setOutputFullPath(root_ + "/" + *output);
        item->setOutputAction(action);
        item->setFileType(type);
        item->setParentProject(project);
        return item;
    }
    LPFolder* folder(const std::string& relativePath, std::optional<std::string> output = std::nullopt) {
        auto* item = context->insert<LPFolder>();
        item->setInputFullPath(root_ + "/" + relativePath);
        if (output) item->setOutputFullPath(root_ + "/" + *output);
        item->setOutputAction(std::int64_t{0});
        item->setFileType(LPFileTypeFolder);
        item->setParentProject(project);
        return item;
    }

    std::unique_ptr<ObjectContext> context;
    LPProject* project = nullptr;
    LPProjectSettings* settings = nullptr;

  private:
    std::string root_;
};

}  // namespace pelorin::testing
