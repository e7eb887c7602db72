#pragma once
// One plain text row of the log, below a root entry.
#include <memory>
#include <string>

#include "log/LogNode.h"

namespace pelorin {

class LogAnchorText : public LogNode {
public:
    explicit LogAnchorText(std::string text) : text_(std::move(text)) {}
    static std::shared_ptr<LogAnchorText> create(std::string text) {
        return makeLogNode<LogAnchorText>(std::move(text));
    }

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;

private:
    std::string text_;
};

}  // namespace pelorin
