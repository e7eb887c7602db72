#pragma once
// The collection commands of the agent interface: a project's hooks, build
// steps, WebP presets and user-defined languages as rows that can be
// listed, made, changed, removed and (build steps) reordered, and the
// schema of each kind of row. Rows are addressed by the id a listing
// reports. Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/wire/AgentCollectionRecords.h"
#include "platform/Predicate.h"
#include "platform/Task.h"

namespace pelorin {

class AgentActivityMonitor;
class EntityDescription;
class LPHook;
class ModelController;
class LPProject;
class ManagedObject;

class AgentCollectionsBroker {
public:
    using Logger = std::function<void(const std::string& title, const std::string& message,
                                      const std::string& projectName)>;

    AgentCollectionsBroker(ModelController& modelController, AgentActivityMonitor& monitor,
                           Logger logger = {});

    AgentCollectionList list(const AgentCollectionListRequest& request);
    Task<AgentCollectionRow> add(AgentCollectionAddRequest request, double timeoutSeconds);
    Task<void> remove(AgentCollectionRemoveRequest request, double timeoutSeconds);
    Task<AgentCollectionRowList> reorder(AgentCollectionReorderRequest request, double timeoutSeconds);
    Task<AgentCollectionRow> apply(AgentCollectionPatch patch);
    std::vector<AgentSettingDescriptor> schema(const std::optional<AgentCollectionKind>& kind);

    static std::vector<AgentSettingDescriptor> descriptors(const EntityDescription& entity, const std::string& group);
    static std::vector<AgentSettingDescriptor> hookMatchingDescriptors();

    // Takes the four matching fields out of `values` and `literals` and
    // gives the hook's new predicate when one was given; refuses with
    // patchRefused. `projectRoot` (may be null) is the item a format is
    // tried on.
    static std::optional<Predicate> applyHookMatchingFields(AgentSettingValueMap& values,
                                                            std::map<std::string, std::string>& literals,
                                                            const ManagedObject* projectRoot);
    static Predicate hookPredicate(const std::vector<std::string>& extensions, const std::vector<std::string>& contains,
                                   const std::vector<std::string>& notContains);
    static Predicate hookPredicate(const std::string& format, const ManagedObject* projectRoot);

private:
    struct Prepared {
        std::optional<Predicate> predicate;
        AgentSettingValueMap values;
    };
    // Every check of a set, without changing anything.
    Prepared prepare(AgentCollectionKind kind, const EntityDescription& entity, const EntityDescription* scriptEntity,
                     AgentSettingValueMap values, std::map<std::string, std::string> literals, LPProject* project);
    LPProject* project(const std::string& path);
    std::vector<AgentCollectionRow> rows(AgentCollectionKind kind, LPProject* project);
    ManagedObject* object(AgentCollectionKind kind, const std::string& id, LPProject* project);
    const EntityDescription* entity(AgentCollectionKind kind);
    std::string make(const AgentCollectionAddRequest& request, LPProject* project);
    // Writes the project's configuration file on the writer's thread and
    // waits for it without holding the main thread; the project as found
    // again afterwards (it may have gone meanwhile).
    Task<LPProject*> exportConfigFile(LPProject* project);

    ModelController& model_;
    AgentActivityMonitor& monitor_;
    Logger logger_;
};

}  // namespace pelorin
