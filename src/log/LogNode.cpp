/*
 * Stores children by strong pointer and points each one's weak parent link back here, so no
 * ownership cycle forms. Being last is decided by following that link up and comparing addresses.
 * A node released off the main thread is handed to the main loop for deletion.
 */
#include "log/LogNode.h"

#include "platform/MainLoop.h"

namespace pelorin {

void LogNodeDeleter::operator()(LogNode* node) const {
    if (!node) return;
    // With no main loop to post to, the node is deleted on the calling thread.
    if (MainLoop::isMain() || !MainLoop::exists()) {
        delete node;
        return;
    }
    MainLoop::post([node] { delete node; });
}

LogNode::~LogNode() = default;

bool LogNode::isLastChild() const {
    auto parent = parent_.lock();
    if (!parent || parent->children_.empty()) return false;
    return parent->children_.back().get() == this;
}

void LogNode::setChildren(std::vector<LogNodePtr> nodes) {
    children_ = std::move(nodes);
    // Empty unless a shared_ptr already owns this node, so a call from a constructor would leave
    // the children without a parent.
    auto self = weak_from_this();
    for (auto& child : children_) {
        if (child) child->parent_ = self;
    }
}

void LogNode::addChild(LogNodePtr node) {
    if (!node) return;
    node->parent_ = weak_from_this();
    children_.push_back(std::move(node));
}

void LogNode::addChildren(const std::vector<LogNodePtr>& nodes) {
    for (const auto& node : nodes) addChild(node);
}

void LogNode::prependChild(LogNodePtr node) {
    if (!node) return;
    node->parent_ = weak_from_this();
    children_.insert(children_.begin(), std::move(node));
}

Value LogNode::valueForKey(std::string_view key) const {
    if (key == "isExpanded") return Value(expanded_);
    if (key == "childrenCount") return Value(static_cast<std::int64_t>(children_.size()));
    if (key == "isLeaf") return Value(children_.empty());
    return Value();
}

bool LogNode::setValueForKey(std::string_view key, const Value& value) {
    if (key == "isExpanded") {
        if (auto b = value.toBool()) {
            // Goes through the virtual setter so that a subclass's override also runs for writes
            // by name.
            setExpanded(*b);
            return true;
        }
    }
    return false;
}

}  // namespace pelorin
