#pragma once
// A small in-memory model for the configuration-file tests: it builds a
// project from a configuration dictionary the way indexing and the applier
// do, with the shipped defaults as the canonical dictionary.
#include <memory>
#include <string>

#include "platform/Value.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

class TestModel {
public:
    TestModel();

    ObjectContext& context() { return *context_; }
    const Value::Dictionary& canonical() const { return canonical_; }
    Value::Dictionary& userDefaults() { return userDefaults_; }

    // A project with a root folder and a settings object populated from the
    // dictionary; its "files" become items seeded from their entries, and
    // its project attributes, hooks, build steps and manual links are set.
    ManagedObject* loadProject(const Value::Dictionary& configuration);

    // A project with a root folder and populated settings, no items.
    ManagedObject* newProject(const Value::Dictionary* configuration = nullptr);
    // A file or folder of the project, made from its entity name and path.
    ManagedObject* addItem(ManagedObject& project, const std::string& entityName, const std::string& path);

private:
    std::unique_ptr<ObjectContext> context_;
    Value::Dictionary canonical_;
    Value::Dictionary userDefaults_;
};

}  // namespace pelorin
