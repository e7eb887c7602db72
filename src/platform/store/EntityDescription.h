#pragma once
// Entity descriptions: the schema of the object graph as data. An entity has
// a name, an optional parent entity (whose attributes and relationships it
// inherits, first and in the parent's order), attributes and relationships.
// The agent interface and key-value access read these descriptions, and the
// persistent store derives its tables from them.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

class EntityDescription;
class ManagedObject;

enum class AttributeType {
    Boolean,        // Value bool
    Integer,        // Value int64
    Double,         // Value double
    String,         // Value string
    Date,           // Value Date
    Binary,         // Value Bytes
    StringList,     // Value Array of strings
    Transformable,  // Value Bytes: an archive the owner encodes and decodes
};

enum class DeleteRule {
    Nullify,   // the related objects lose their link to the deleted object
    Cascade,   // the related objects are deleted too
    Deny,      // the deletion is refused while related objects exist
    NoAction,  // the related objects are left as they are: their link dangles
               // once the deleted object is freed at the next save (the
               // project model uses no such relationship)
};

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    bool optional = true;
    Value defaultValue;   // null: no default
    bool indexed = false; // kept in the context's value index (fetch by value)

    // Filled in when the model is finalised.
    const EntityDescription* entity = nullptr;  // the entity that declares it
    int index = -1;  // slot in every object of the entity and its subentities
};

struct RelationshipDescription {
    std::string name;
    std::string destinationName;
    std::string inverseName;  // empty: no inverse
    bool toMany = false;
    bool ordered = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
    bool optional = true;

    // Filled in when the model is finalised.
    const EntityDescription* entity = nullptr;
    const EntityDescription* destination = nullptr;
    const RelationshipDescription* inverse = nullptr;
    int index = -1;
};

class EntityDescription {
public:
    using Factory = std::function<std::unique_ptr<ManagedObject>()>;

    EntityDescription(std::string name, std::string parentName = {});

    const std::string& name() const { return name_; }
    const std::string& parentName() const { return parentName_; }
    const EntityDescription* parent() const { return parent_; }
    const EntityDescription* root() const;
    const std::vector<const EntityDescription*>& subentities() const { return subentities_; }

    // True when this is `other` or one of its subentities.
    bool isKindOf(const EntityDescription& other) const;

    // Declared here only.
    const std::vector<std::unique_ptr<AttributeDescription>>& ownAttributes() const {
        return ownAttributes_;
    }
    const std::vector<std::unique_ptr<RelationshipDescription>>& ownRelationships() const {
        return ownRelationships_;
    }
    // Inherited and own, by slot index.
    const std::vector<const AttributeDescription*>& attributes() const { return attributes_; }
    const std::vector<const RelationshipDescription*>& relationships() const {
        return relationships_;
    }
    const AttributeDescription* attribute(std::string_view name) const;
    const RelationshipDescription* relationship(std::string_view name) const;

    // Building, before the model is finalised.
    AttributeDescription& addAttribute(AttributeDescription attribute);
    RelationshipDescription& addRelationship(RelationshipDescription relationship);
    void setFactory(Factory factory) { factory_ = std::move(factory); }
    const Factory& factory() const { return factory_; }

private:
    friend class ObjectModel;
    std::string name_;
    std::string parentName_;
    const EntityDescription* parent_ = nullptr;
    std::vector<const EntityDescription*> subentities_;
    std::vector<std::unique_ptr<AttributeDescription>> ownAttributes_;
    std::vector<std::unique_ptr<RelationshipDescription>> ownRelationships_;
    std::vector<const AttributeDescription*> attributes_;
    std::vector<const RelationshipDescription*> relationships_;
    std::map<std::string, const AttributeDescription*, std::less<>> attributeByName_;
    std::map<std::string, const RelationshipDescription*, std::less<>> relationshipByName_;
    Factory factory_;
};

}  // namespace pelorin
