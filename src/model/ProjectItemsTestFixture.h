#pragma once
// A model controller's test with one project whose tree the test builds by
// hand: folders and files added to the main context as indexing would add
// them (valid, in the project, under a parent, their full paths made from
// the parent's). Header only; used by *_test.cpp.
#include <cstdint>
#include <string>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"

namespace pelorin::testing {

class ProjectItemsTest : public ControllerTest {
protected:
    // How an added item's path in the project is written: under its
    // parent's ("css/main.scss"), or a slash and its name whatever the parent.
    enum class ItemPaths { underParent, slashAndName };

    LPFolder* folder(LPFolder* parent, const std::string& name, bool indexed = true) {
        auto* f = main().insert<LPFolder>();
        place(f, parent, name);
        f->setFileType(LPFileTypeFolder);
        f->setShouldIndex(indexed);
        return f;
    }
    template <class T>
    T* file(LPFolder* parent, const std::string& name, LPFileType type) {
        auto* f = main().insert<T>();
        place(f, parent, name);
        f->setFileType(type);
        f->setOutputAction(std::int64_t{0});
        return f;
    }
    void place(LPFilesystemItem* item, LPFolder* parent, const std::string& name) {
        item->setInputFilename(name);
        item->setInputFullPath(parent->inputFullPath().value_or("") + "/" + name);
        if (itemPaths_ == ItemPaths::slashAndName) {
            item->setInputAbbreviatedPath("/" + name);
        } else {
            const std::string parentRelative = parent->inputAbbreviatedPath().value_or("/");
            item->setInputAbbreviatedPath(parentRelative == "/" ? name : parentRelative + "/" + name);
        }
        item->setParentItem(parent);
        item->setParentProject(project_);
        item->setValid(true);
    }

    LPProject* project_ = nullptr;
    ItemPaths itemPaths_ = ItemPaths::underParent;
};

}  // namespace pelorin::testing
