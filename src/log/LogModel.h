#pragma once
// The log: every root entry that producers hand over (file results, package
// and framework actions, application messages), numbered 1 to 999 and then
// from 1 again, capped, filtered by the current scope, sorted by the user's
// sort style, and copied into the agent log ring as it arrives. The log pane
// shows shownEntries() through a LogModelView.
//
// Everything here runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "log/LogAnchorEntry.h"
#include "log/LogModelView.h"
#include "platform/LivenessToken.h"
#include "platform/Observable.h"
#include "platform/Subscription.h"

namespace pelorin {

class AgentLogRing;
class UserDefaults;

enum class LogScope : int {
    allResults = 0,   // every root
    issuesOnly = 1,   // roots that are not plain successes, plus application messages
    customSearch = 2, // roots whose texts contain the search text
};

// What the log needs to know of a whole-project build.
struct LogBuildInfo {
    // The project's display name; "Unknown Project" is used when absent.
    std::optional<std::string> projectDisplayValue;
    bool abortBuildOnFirstError = false;
    // The user (or the project's leaving) stopped it.
    bool wasCancelled = false;
};

class LogModel {
public:
    static constexpr const char* kSortStyleDefaultsKey = "logOutlineViewSortStyle";
    static constexpr std::size_t kRegularMaxRootEntries = 999;
    static constexpr std::size_t kBuildMaxRootEntries = 99999;
    static constexpr std::int64_t kHighestLogEntryNumber = 999;

    // Row identifiers of the outline's cells.
    static constexpr const char* kLogAnchorCell = "anchorCell";
    static constexpr const char* kLogMessageCell = "messageCell";
    static constexpr const char* kLogSyntaxFileSummaryCell = "syntaxFileSummaryCell";
    static constexpr const char* kLogSyntaxErrorCell = "syntaxErrorCell";

    // Reads the sort style from `defaults` and follows its later changes.
    // Both `ring` and `defaults` must outlive the model.
    LogModel(AgentLogRing& ring, UserDefaults& defaults);
    ~LogModel();
    LogModel(const LogModel&) = delete;
    LogModel& operator=(const LogModel&) = delete;

    // The outline that shows the log; may be none (headless).
    void setView(LogModelView* view) { view_ = view; }

    // Logs one root: finalises it for display, numbers and stamps it, copies
    // it into the agent log ring and shows it when it passes the scope test.
    // A root that fails the scope test is still kept, numbered and copied.
    void addEntry(const LogAnchorEntryPtr& entry);

    // Whole-project builds: the start clears the log, raises the cap to
    // 99,999 and adds "Build Started"; the end notes add their message and
    // return the cap to 999 (the lists shrink only when cleared).
    void noteBuildWillBegin(const LogBuildInfo& build);
    void noteBuildAborted(const LogBuildInfo& build);
    void noteBuildFinished(const LogBuildInfo& build);

    // Empties the log and restarts the numbering at 1; the agent log ring
    // keeps its entries and the search text stays.
    void clearLog();

    LogScope scope() const { return scope_.get(); }
    // Re-filters when the scope changes.
    void setScope(LogScope scope);
    const std::optional<std::string>& customSearchString() const { return customSearchString_; }
    // None or "" returns to all results; any other text searches.
    void setCustomSearchString(std::optional<std::string> text);

    // Whether `entry` belongs in the shown list under the current scope.
    bool shouldAddEntryToCurrentScope(const LogAnchorEntry& entry) const;

    // Every root kept, and the roots shown, in display order.
    const std::deque<LogAnchorEntryPtr>& entries() const { return dataArray_; }
    const std::deque<LogAnchorEntryPtr>& shownEntries() const { return scopedDataArray_; }

    // Observable state (subscribe only; the model does the writing).
    Observable<LogScope>& scopeProperty() { return scope_; }
    // The resultType of the most recently logged root; -1 after a clear.
    Observable<LPCompilerResultType>& latestResultType() { return latestResultType_; }
    // The scope button's title and the text shown when no row is shown.
    Observable<std::string>& scopeButtonTitle() { return scopeButtonTitle_; }
    Observable<std::string>& noResultsText() { return noResultsText_; }

    // 0 lists the log oldest first, any other value newest first.
    std::int64_t sortStyle() const { return sortStyle_; }

private:
    bool oldestFirst() const { return sortStyle_ == 0; }
    void filterEntriesForCurrentScopeAndReloadOutlineView();
    void applySortStyle(std::int64_t style);
    void addBuildNote(const LogBuildInfo& build, const char* title, std::string message,
                      LPCompilerResultType type);
    bool matchesSearch(const LogAnchorEntry& entry) const;

    AgentLogRing& ring_;
    UserDefaults& defaults_;
    LogModelView* view_ = nullptr;

    std::deque<LogAnchorEntryPtr> dataArray_;
    std::deque<LogAnchorEntryPtr> scopedDataArray_;
    std::int64_t nextNumber_ = 1;
    std::uint64_t nextSequence_ = 1;
    std::size_t maxRootEntries_ = kRegularMaxRootEntries;
    bool isInBuild_ = false;
    std::int64_t sortStyle_ = 0;

    Observable<LogScope> scope_{LogScope::allResults};
    std::optional<std::string> customSearchString_;
    std::string foldedSearchString_;
    Observable<LPCompilerResultType> latestResultType_{LPCompilerResultType::none};
    Observable<std::string> scopeButtonTitle_{"All Results"};
    Observable<std::string> noResultsText_{"No Results Found"};

    Subscription sortStyleObservation_;
    LivenessToken self_;  // lets queued work find out that the model is gone
};

}  // namespace pelorin
