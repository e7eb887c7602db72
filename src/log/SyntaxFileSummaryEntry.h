#pragma once
// One file whose syntax was tested, a child of a root; its children are the
// file's SyntaxErrorEntry rows in the order of the checker's report.
#include <cstdint>
#include <memory>
#include <string>

#include "log/LogNode.h"

namespace pelorin {

class SyntaxFileSummaryEntry : public LogNode {
public:
    explicit SyntaxFileSummaryEntry(std::string fullFilePath);
    static std::shared_ptr<SyntaxFileSummaryEntry> create(std::string fullFilePath) {
        return makeLogNode<SyntaxFileSummaryEntry>(std::move(fullFilePath));
    }

    const std::string& fullFilePath() const { return fullFilePath_; }
    // The last path component of fullFilePath.
    std::string filename() const;

    std::int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(std::int64_t lines) { numberOfLines_ = lines; }

    // True when created. Every assignment also sets isExpanded to the same
    // value, so a file whose issues are not to be presented starts collapsed.
    bool shouldPresentErrors() const { return shouldPresentErrors_; }
    void setShouldPresentErrors(bool present);

    void setCheckerStartedOverOnThisFile(bool value) { checkerStartedOverOnThisFile_ = value; }

    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;

private:
    std::string fullFilePath_;
    std::int64_t numberOfLines_ = 0;
    bool shouldPresentErrors_ = true;
    bool checkerStartedOverOnThisFile_ = true;
};

}  // namespace pelorin
