#pragma once
// An application message in the log: a title, a message and the name of the
// project it concerns. Its resultType stays -1 unless the creator sets it.
#include <memory>
#include <string>

#include "log/LogAnchorEntry.h"

namespace pelorin {

class AppMessageEntry : public LogAnchorEntry {
public:
    AppMessageEntry(std::string title, std::string message, std::string projectName);

    // A new entry exactly as the constructor makes it.
    static std::shared_ptr<AppMessageEntry> resultWithTitle(std::string title, std::string message,
                                                            std::string projectName);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    const std::string& projectName() const { return projectName_; }
    void setProjectName(std::string name) { projectName_ = std::move(name); }

    std::string anchorRowPrimaryText() const override { return title_; }
    std::string anchorRowSecondaryText() const override { return projectName_; }
    // Appends the message as a text row, its first and only child.
    void finalizeForDisplayInUI() override;

    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;

private:
    std::string title_;
    std::string message_;
    std::string projectName_;
};

}  // namespace pelorin
