/*
 * Takes in finished roots, numbers and caps them, and keeps two lists: the roots still held and
 * the roots on show, both in the order of the sort style. Producers and build notes alike come in
 * through addEntry, which updates the lists step by step and reports single rows to the view. A
 * change of scope, search text or sort style instead rebuilds or re-sorts and asks for a full
 * reload. The build notes bracket a run in which the cap, the expansion and the scrolling follow
 * other rules.
 */
#include "log/LogModel.h"

#include <algorithm>

#include "log/AgentLogEntryFactory.h"
#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "log/agentlog/AgentLogRing.h"
#include "platform/Dates.h"
#include "platform/MainLoop.h"
#include "platform/TextFolding.h"
#include "platform/UserDefaults.h"

namespace pelorin {
namespace {

constexpr const char* kUnknownProject = "Unknown Project";

std::string projectNameOf(const LogBuildInfo& build) {
    return build.projectDisplayValue ? *build.projectDisplayValue : std::string(kUnknownProject);
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// Two file results writing the same output file.
bool writeSameOutput(const LogAnchorEntry& a, const LogAnchorEntry& b) {
    auto first = dynamic_cast<const StandardResult*>(&a);
    auto second = dynamic_cast<const StandardResult*>(&b);
    if (!first || !second) return false;
    const auto& one = first->fullPathOfOutputFile();
    const auto& other = second->fullPathOfOutputFile();
    // Two absent paths are no match, and the comparison is exact: /out/a.css and /out/A.css count
    // as different files.
    return one && other && *one == *other;
}

}  // namespace

LogModel::LogModel(AgentLogRing& ring, UserDefaults& defaults)
    : ring_(ring), defaults_(defaults) {
    sortStyle_ = defaults_.integerForKey(kSortStyleDefaultsKey);
    // The posted block may run after the model is destroyed, so it carries a watch on self_ and
    // tests it before touching this. The style is read again inside the block, so quick changes
    // end on the latest value.
    auto observer = [weak = self_.watch(), this](const std::string&, const Value&) {
        // The change is applied on a later turn of the main loop, not inside
        // the defaults' notification.
        MainLoop::post([weak, this] {
            if (weak) applySortStyle(defaults_.integerForKey(kSortStyleDefaultsKey));
        });
    };
    sortStyleObservation_ = defaults_.observe(kSortStyleDefaultsKey, observer);
}

LogModel::~LogModel() = default;

void LogModel::addEntry(const LogAnchorEntryPtr& entry) {
    if (!entry) return;
    // 1. The display children exist before anything reads them.
    entry->finalizeForDisplayInUI();

    // 2. Cap of the full list: drop the oldest root.
    if (dataArray_.size() >= maxRootEntries_) {
        // Oldest first keeps the oldest root at the front, newest first at the back. This must
        // follow the same direction as the insertion in step 8.
        if (oldestFirst()) dataArray_.pop_front();
        else
            dataArray_.pop_back();
    }

    // 3. Cap of the shown list, tested on its own.
    if (view_) view_->beginUpdates();
    if (scopedDataArray_.size() >= maxRootEntries_) {
        // The index is taken before the erase and reported after it. With 999 rows shown it is 0
        // when oldest first and 998 when newest first. Under a narrow scope this list can be much
        // shorter than the full one, so a root dropped above may stay shown.
        std::size_t index = oldestFirst() ? 0 : scopedDataArray_.size() - 1;
        scopedDataArray_.erase(scopedDataArray_.begin() + static_cast<std::ptrdiff_t>(index));
        if (view_) view_->removeRow(index);
    }
    if (view_) view_->endUpdates();

    // 4. Expansion of the new root and of its predecessor.
    if (isInBuild_) {
        // During a build successes start collapsed and everything else open, and the previous root
        // is left as it is.
        entry->setExpanded(entry->resultType() != LPCompilerResultType::success);
    } else {
        if (!scopedDataArray_.empty()) {
            const LogAnchorEntryPtr& predecessor = scopedDataArray_.back();
            if (writeSameOutput(*predecessor, *entry) ||
                predecessor->resultType() == LPCompilerResultType::success) {
                predecessor->setExpanded(false);
                if (view_) view_->collapseItem(predecessor);
            }
        }
        entry->setExpanded(true);
    }

    // 5, 6. Stamp and number; the hidden sequence keeps the true order.
    entry->setTimestamp(dateNow());
    entry->setLogEntryNumber(nextNumber_);
    // Root 999 is followed by 1, so in a build of more than 999 roots two kept roots can share a
    // number.
    nextNumber_ = nextNumber_ >= kHighestLogEntryNumber ? 1 : nextNumber_ + 1;
    entry->setLogSequenceNumber(nextSequence_++);

    // 7. Every logged root is copied for the agent interface, shown or not.
    // The snapshot is made before the ring's lock is taken.
    ring_.append(AgentLogEntryFactory::snapshot(*entry));
    latestResultType_ = entry->resultType();

    // 8. Keep it.
    if (oldestFirst()) dataArray_.push_back(entry);
    else
        dataArray_.push_front(entry);

    // 9. Show it only when it passes the scope.
    if (!shouldAddEntryToCurrentScope(*entry)) return;

    // 10. Show it.
    if (view_) view_->beginUpdates();
    std::size_t index;
    if (oldestFirst()) {
        scopedDataArray_.push_back(entry);
        index = scopedDataArray_.size() - 1;
    } else {
        scopedDataArray_.push_front(entry);
        index = 0;
    }
    if (view_) view_->insertRow(index);

    // 11. Follow new rows at the bottom; during a build on every second root.
    if (oldestFirst() && !(isInBuild_ && nextNumber_ % 2 == 1)) {
        // nextNumber_ has already moved on: root 3 leaves it at 4 and scrolls, root 4 leaves it at
        // 5 and does not. At the wrap, roots 998 and 999 both leave it odd (999 and 1), so neither
        // scrolls.
        if (view_) view_->scrollEntryIntoView(entry);
    }

    // 12.
    if (view_) {
        view_->endUpdates();
        view_->updateExpandStateForFirstTwoLevels(entry);
    }
}

bool LogModel::matchesSearch(const LogAnchorEntry& entry) const {
    auto contains = [this](const std::string& text) {
        // The search text was folded once when it was set; each row text is folded here the same
        // way, so both sides compare alike.
        return foldForSearch(text).find(foldedSearchString_) != std::string::npos;
    };
    if (auto text = entry.associatedAnchorText(); text && contains(*text)) return true;
    if (contains(entry.anchorRowPrimaryText())) return true;
    return contains(entry.anchorRowSecondaryText());
}

bool LogModel::shouldAddEntryToCurrentScope(const LogAnchorEntry& entry) const {
    switch (scope_.get()) {
    case LogScope::issuesOnly:
        // A type of none counts as an issue too; a success passes only if it is an application
        // message.
        if (entry.resultType() != LPCompilerResultType::success) return true;
        return dynamic_cast<const AppMessageEntry*>(&entry) != nullptr;
    case LogScope::customSearch:
        if (!customSearchString_ || customSearchString_->empty()) return true;
        return matchesSearch(entry);
    case LogScope::allResults:
    default:
        return true;
    }
}

void LogModel::filterEntriesForCurrentScopeAndReloadOutlineView() {
    scopedDataArray_.clear();
    const LogScope current = scope_.get();
    const bool searching = current == LogScope::customSearch && customSearchString_ && !customSearchString_->empty();
    if (current == LogScope::issuesOnly || searching) {
        if (current == LogScope::issuesOnly) {
            scopeButtonTitle_ = "Issues Only";
            noResultsText_ = "No Errors or Warnings Found";
        } else {
            scopeButtonTitle_ = inQuotes(*customSearchString_);
            noResultsText_ = "No Results For " + inQuotes(*customSearchString_);
        }
        for (const auto& entry : dataArray_) {
            if (shouldAddEntryToCurrentScope(*entry)) scopedDataArray_.push_back(entry);
        }
    } else {
        noResultsText_ = "No Results Found";
        scopeButtonTitle_ = "All Results";
        scopedDataArray_ = dataArray_;
    }
    if (view_) view_->reloadData();
}

void LogModel::setScope(LogScope scope) {
    if (scope_.get() == scope) return;
    scope_ = scope;
    filterEntriesForCurrentScopeAndReloadOutlineView();
}

void LogModel::setCustomSearchString(std::optional<std::string> text) {
    customSearchString_ = std::move(text);
    // Folded before any filtering below, because matchesSearch reads this copy rather than the
    // text itself.
    foldedSearchString_ = customSearchString_ ? foldForSearch(*customSearchString_) : std::string();
    if (!customSearchString_ || customSearchString_->empty()) {
        setScope(LogScope::allResults);
    } else if (scope_.get() == LogScope::customSearch) {
        // setScope would return at once here, since the scope does not change, and the old matches
        // would stay on show.
        filterEntriesForCurrentScopeAndReloadOutlineView();
    } else {
        setScope(LogScope::customSearch);
    }
}

void LogModel::clearLog() {
    dataArray_.clear();
    scopedDataArray_.clear();
    nextNumber_ = 1;
    latestResultType_ = LPCompilerResultType::none;
    if (scope_.get() != LogScope::allResults) {
        setScope(LogScope::allResults);
    } else if (view_) {
        view_->reloadData();
    }
}

void LogModel::addBuildNote(const LogBuildInfo& build, const char* title, std::string message,
                            LPCompilerResultType type) {
    auto note = AppMessageEntry::resultWithTitle(title, std::move(message), projectNameOf(build));
    // The type has to be in place first, because addEntry reads it for the expansion, the scope
    // test and latestResultType_.
    note->setResultType(type);
    addEntry(std::move(note));
}

void LogModel::noteBuildWillBegin(const LogBuildInfo& build) {
    clearLog();
    maxRootEntries_ = kBuildMaxRootEntries;
    isInBuild_ = true;
    addBuildNote(build, "Build Started", "Building " + inQuotes(projectNameOf(build)) + "...",
                 LPCompilerResultType::success);
}

void LogModel::noteBuildAborted(const LogBuildInfo& build) {
    // The build's latest error, when it was not cancelled: what made it stop.
    const LogAnchorEntry* failed = nullptr;
    // The list may run in either direction and numbers may have wrapped, so the latest error is
    // the one with the highest sequence. With errors at the 950th and 1003rd root of a build it is
    // the second, though that root is numbered 4.
    if (!build.wasCancelled)
        for (const LogAnchorEntryPtr& entry : dataArray_)
            if (entry->resultType() == LPCompilerResultType::error &&
                (!failed || entry->logSequenceNumber() > failed->logSequenceNumber()))
                failed = entry.get();
    std::string message = "The build was aborted because you cancelled it.";
    if (failed && !failed->anchorRowPrimaryText().empty())
        message = "The build was aborted because " + inQuotes(failed->anchorRowPrimaryText()) + " failed.";
    else if (!build.wasCancelled)
        message = "The build was aborted due to an error or because you cancelled it.";
    // Logged while the build cap and rules still hold, so the note displaces no root until 99,999
    // are kept.
    addBuildNote(build, "Build Aborted", std::move(message), LPCompilerResultType::warning);
    maxRootEntries_ = kRegularMaxRootEntries;
    isInBuild_ = false;
}

void LogModel::noteBuildFinished(const LogBuildInfo& build) {
    addBuildNote(build, "Build Complete",
                 build.abortBuildOnFirstError ? "The build finished with no errors."
                                              : "The build finished successfully.",
                 LPCompilerResultType::success);
    maxRootEntries_ = kRegularMaxRootEntries;
    isInBuild_ = false;
}

void LogModel::applySortStyle(std::int64_t style) {
    // Numbers wrap from 999 to 1, so the order is taken from the run-wide
    // sequence the log gave each root.
    const bool ascending = style == 0;
    auto bySequence = [ascending](const LogAnchorEntryPtr& a, const LogAnchorEntryPtr& b) {
        return ascending ? a->logSequenceNumber() < b->logSequenceNumber()
                         : a->logSequenceNumber() > b->logSequenceNumber();
    };
    // Sorted on its own rather than filtered again, so a root the cap has dropped only from the
    // full list keeps its row.
    std::stable_sort(scopedDataArray_.begin(), scopedDataArray_.end(), bySequence);
    std::stable_sort(dataArray_.begin(), dataArray_.end(), bySequence);
    // Changed together with the order of the lists: addEntry reads it to decide which end to add
    // to and which to drop from, so the two must agree whenever a root arrives.
    sortStyle_ = style;
    if (view_) view_->reloadData();
}

}  // namespace pelorin
