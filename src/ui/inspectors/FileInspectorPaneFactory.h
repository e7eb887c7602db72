#pragma once
// The makers of the file inspector's panes, by pane name ("iFolder",
// "iTarget", "iOther", "iUnlike", "iProjectInfo", "iSass", "iPNG"...). A
// library that builds panes registers its makers here; the host makes
// each pane on first use and keeps it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class FileInspectorChildPane;
class FileInspectorPane;

class FileInspectorPaneFactory {
public:
    using Maker = std::function<std::unique_ptr<FileInspectorChildPane>(FileInspectorPane&)>;

    // A second maker for a name replaces the first.
    void registerPane(const std::string& name, Maker maker);
    std::vector<std::string> registeredNames() const;
    // A new pane of that name for `host`; null for a name without a maker.
    std::unique_ptr<FileInspectorChildPane> makePane(const std::string& name, FileInspectorPane& host) const;

private:
    std::map<std::string, Maker> makers_;
};

}  // namespace pelorin
