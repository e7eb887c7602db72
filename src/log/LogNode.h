#pragma once
// A node of the log tree. The log is a forest: each root is a LogAnchorEntry
// (one file result, package or framework action, or application message) and
// below it hang its display rows. A parent owns its children; a child refers
// back to its parent weakly. Nodes compare by identity.
//
// Nodes belong to the main thread. Make them with makeLogNode<T>(...) (or a
// class's create()): the last reference may then be dropped on any thread and
// the node is still destroyed on the main thread.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

class LogNode;
using LogNodePtr = std::shared_ptr<LogNode>;

// Deletes a node on the main thread: at once when called there, otherwise in
// a block posted to the main loop.
struct LogNodeDeleter {
    void operator()(LogNode* node) const;
};

template <class T, class... Args>
std::shared_ptr<T> makeLogNode(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), LogNodeDeleter{});
}

class LogNode : public std::enable_shared_from_this<LogNode> {
public:
    LogNode() = default;
    virtual ~LogNode();
    LogNode(const LogNode&) = delete;
    LogNode& operator=(const LogNode&) = delete;

    // None when created, or when the parent is gone.
    LogNodePtr parent() const { return parent_.lock(); }
    void setParent(const LogNodePtr& parent) { parent_ = parent; }

    const std::vector<LogNodePtr>& children() const { return children_; }
    bool isLeaf() const { return children_.empty(); }
    std::size_t childrenCount() const { return children_.size(); }

    // Whether the node's row shows its children; true when created.
    bool isExpanded() const { return expanded_; }
    virtual void setExpanded(bool expanded) { expanded_ = expanded; }

    // Whether this node is the last of its parent's children.
    bool isLastChild() const;

    // Replaces the children and makes this node the parent of each new one.
    // Former children are not detached: they still name this node as parent.
    void setChildren(std::vector<LogNodePtr> nodes);
    void addChild(LogNodePtr node);
    // Appends in order; an empty list changes nothing.
    void addChildren(const std::vector<LogNodePtr>& nodes);
    void prependChild(LogNodePtr node);

    // Access by property name. Unknown keys read as null and refuse writes
    // (false).
    virtual Value valueForKey(std::string_view key) const;
    virtual bool setValueForKey(std::string_view key, const Value& value);

private:
    std::weak_ptr<LogNode> parent_;
    std::vector<LogNodePtr> children_;
    bool expanded_ = true;
};

}  // namespace pelorin
