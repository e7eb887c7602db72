/*
 * Turns the result nodes attached to a build task group into one user notification, a title, a
 * subtitle and a result type, and writes it back onto the group. The group's total item count
 * picks the route: a total of zero passes on the first result's own texts, one gives a message
 * naming the file, and other totals give tallies over the results. The last two routes then choose
 * their wording by group type. Nothing is kept between calls; results are read and only the group
 * is changed, so the nodes must be attached before the summary is made.
 */
#include "pipeline/TaskGroupSummary.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"

namespace pelorin {

namespace {

using Type = BuildTaskGroupType;
constexpr LPCompilerResultType kNone = LPCompilerResultType::none;

// For counts in mid-sentence, while Cap serves titles and sentence openings: 3 gives "three" here
// and "Three" there, but 12 gives "12" in both.
std::string N(std::int64_t n) { return TaskGroupSummary::countText(n); }
std::string Cap(std::int64_t n) { return TaskGroupSummary::countText(n, true); }

// Nodes of other kinds are dropped by the cast, so the list can be empty even when the group has
// nodes. Order is kept, and the returned pointers share ownership of the results.
std::vector<std::shared_ptr<StandardResult>> standardResults(const BuildTaskGroup& group) {
    std::vector<std::shared_ptr<StandardResult>> results;
    for (const auto& node : group.associatedResultNodes())
        if (auto result = std::dynamic_pointer_cast<StandardResult>(node))
            results.push_back(std::move(result));
    return results;
}

void write(BuildTaskGroup& group, std::string title, std::string text) {
    group.setUserNotificationTitle(std::move(title));
    group.setUserNotificationSubtitle(std::move(text));
}

void summarizeOneItem(BuildTaskGroup& group, const StandardResult& result) {
    const auto type = result.resultType();
    const auto syntax = result.syntaxCheckerResultType();
    const std::int64_t issues = result.numberOfSyntaxErrors();
    // Set ahead of the switch, so a group type without wording of its own still gets a result type
    // while its title and subtitle stay as they were.
    group.setUserNotificationResultType(type);
    const std::string q = TaskGroupSummary::quotedFileName(result.fullPathOfProcessedFile());
    switch (group.groupType()) {
        case Type::processFiles:
            // Errors and warnings are tested first, so syntax issues shape the message only when
            // the compile itself succeeded.
            if (type == LPCompilerResultType::error) {
                write(group, "Error", "Failed to compile " + q + ".");
            } else if (type == LPCompilerResultType::warning) {
                write(group, "Success (With Warnings)", "Compiled " + q + ", but there were warnings.");
            } else if (type == LPCompilerResultType::success && syntax != kNone) {
                write(group, "Compiled " + q,
                      issues == 1 ? "One syntax issue."
                                  : (issues < 1 ? std::string("No") : Cap(issues)) + " syntax issues.");
            } else if (type == LPCompilerResultType::success) {
                write(group, "Success", "Compiled " + q + ".");
            } else if (type == kNone) {
                write(group, "Finished Processing", "See Log for details.");
            }
            return;
        case Type::checkSyntax:
            if (syntax == LPCompilerResultType::success) {
                write(group, "No Syntax Issues", "In " + q);
            } else if (syntax == LPCompilerResultType::warning) {
                // A warning with a count below one gets the same title as a success; a count of 3
                // gives "Three Syntax Issues".
                write(group,
                      issues < 1    ? std::string("No Syntax Issues")
                      : issues == 1 ? std::string("One Syntax Issue")
                                    : Cap(issues) + " Syntax Issues",
                      "In " + q);
            } else {
                // Also reached when the syntax result is none, so a file with no syntax outcome is
                // reported as a failed scan.
                write(group, "Error", "Failed to scan " + q + ".");
            }
            return;
        case Type::optimizeImages:
            if (type == LPCompilerResultType::warning) {
                write(group, "Success (With Warnings)", "Optimized " + q + ".");
            } else if (type == LPCompilerResultType::success) {
                write(group, "Success", "Optimized " + q + ".");
            } else {
                write(group, "Error", "Failed to optimize " + q + ".");
            }
            return;
        default:
            return;
    }
}

// Makes one pass to tally outcomes and find the highest severity, then builds the text from the
// tallies alone. With no standard results, all tallies stay zero and the severity stays none.
void summarizeManyItems(BuildTaskGroup& group) {
    LPCompilerResultType severity = kNone;
    std::int64_t successes = 0, warnings = 0, errors = 0, scanned = 0, unscannable = 0, issues = 0;
    bool syntaxCheckRan = false;
    for (const auto& result : standardResults(group)) {
        const auto type = result->resultType();
        const auto syntax = result->syntaxCheckerResultType();
        // std::max compares the enumerators' underlying values, so this relies on their being
        // declared from least to most severe.
        severity = std::max(severity, type);
        if (type == LPCompilerResultType::success) ++successes;
        if (type == LPCompilerResultType::warning) ++warnings;
        if (type == LPCompilerResultType::error) ++errors;
        // None means no syntax result for this file, so it counts neither as scanned nor as
        // unscannable. Otherwise the syntax outcome can raise the severity above that of the
        // compile.
        if (syntax != kNone) {
            severity = std::max(severity, syntax);
            if (syntax == LPCompilerResultType::error)
                ++unscannable;
            else
                ++scanned;
            issues += result->numberOfSyntaxErrors();
            syntaxCheckRan = true;
        }
    }
    group.setUserNotificationResultType(severity);

    switch (group.groupType()) {
        case Type::processFiles: {
            std::vector<std::string> sentences;
            if (successes == 1) sentences.push_back("Compiled one file successfully.");
            if (successes >= 2) sentences.push_back("Compiled " + N(successes) + " files successfully.");
            if (warnings == 1) sentences.push_back("One file had warnings.");
            if (warnings >= 2) sentences.push_back(Cap(warnings) + " files had warnings.");
            if (errors == 1) sentences.push_back("Failed to compile one file.");
            if (errors >= 2) sentences.push_back("Failed to compile " + N(errors) + " files.");
            if (syntaxCheckRan) {
                if (issues == 0)
                    sentences.push_back("No syntax issues found.");
                else if (issues == 1)
                    sentences.push_back("Found one syntax issue.");
                else
                    sentences.push_back("Found " + N(issues) + " syntax issues.");
            }
            std::string text;
            for (const auto& s : sentences) text += (text.empty() ? "" : " ") + s;
            // Empty when no result was a success, warning or error and no syntax check ran.
            if (text.empty()) text = "See Log for details.";
            std::string title;
            // The title weighs the tallies together: 3 successes, 1 warning and 1 error give
            // "Mixed Results", while the same without the error gives "Success (With Warnings)".
            if (successes == 0)
                title = errors > 0 ? "Error" : "Finished Processing";
            else if (warnings > 0)
                title = errors > 0 ? "Mixed Results" : "Success (With Warnings)";
            else if (errors > 0)
                title = "Mixed Results";
            else
                title = syntaxCheckRan && issues > 0 ? "Success (With Syntax Issues)" : "Success";
            write(group, title, text);
            return;
        }
        case Type::optimizeImages: {
            // An image with a warning was still optimized, so 2 successes and 1 warning read as
            // "Optimized three images".
            const std::int64_t optimized = successes + warnings;
            if (optimized == 0) {
                // With neither optimized nor failed images the title and subtitle are left
                // untouched; only the result type has been set.
                if (errors > 0)
                    write(group, "Error",
                          errors == 1 ? std::string("Failed to optimize one image.")
                                      : "Failed to optimize " + N(errors) + " images.");
                return;
            }
            const std::string done =
                optimized == 1 ? std::string("Optimized one image") : "Optimized " + N(optimized) + " images";
            if (errors == 0) {
                write(group, warnings > 0 ? "Success (With Warnings)" : "Success", done + ".");
            } else {
                write(group, "Mixed Results",
                      done + (errors == 1 ? std::string("; one image failed.")
                                          : "; " + N(errors) + " images failed."));
            }
            return;
        }
        case Type::checkSyntax: {
            if (unscannable > 0 && scanned == 0) {
                write(group, "Syntax Scanning Failed", "See Log for details.");
                return;
            }
            std::string title;
            // With 3 scanned and 2 unscannable this gives "Scanned Three of Five Files". The case
            // of none scanned but some unscannable has already returned.
            if (unscannable > 0)
                title = "Scanned " + Cap(scanned) + " of " + Cap(scanned + unscannable) + " Files";
            else if (scanned == 1)
                title = "Scanned One File";
            else
                title = "Scanned " + Cap(scanned) + " Files";
            std::string text;
            if (scanned >= 1) {
                if (issues == 0)
                    text = "No syntax issues found.";
                else if (issues == 1)
                    text = "Found one syntax issue.";
                else
                    text = "Found " + N(issues) + " syntax issues.";
            } else {
                // Reached only when both tallies are zero, under the title "Scanned Zero Files".
                text = "No result";
            }
            // The leading space is safe because the text already holds a sentence by now.
            if (unscannable == 1)
                text += " Unable to scan one file.";
            else if (unscannable >= 2)
                text += " Unable to scan " + N(unscannable) + " files.";
            write(group, title, text);
            return;
        }
        default:
            return;
    }
}

}  // namespace

// Without nodes the group is left unchanged. For totals of zero or one only the first node is
// looked at, and if it isn't a standard result nothing is written.
void TaskGroupSummary::coalesce(BuildTaskGroup& group) {
    const auto& nodes = group.associatedResultNodes();
    if (nodes.empty()) return;
    if (group.numberOfItemsTotal() == 0 || group.numberOfItemsTotal() == 1) {
        auto first = std::dynamic_pointer_cast<StandardResult>(nodes.front());
        if (!first) return;
        if (group.numberOfItemsTotal() == 0) {
            // A missing title or message becomes an empty string, replacing whatever the group
            // held before.
            group.setUserNotificationTitle(first->uiNotificationTitle().value_or(""));
            group.setUserNotificationSubtitle(first->uiNotificationMessage().value_or(""));
            group.setUserNotificationResultType(first->resultType());
            return;
        }
        summarizeOneItem(group, *first);
        return;
    }
    summarizeManyItems(group);
}

// Zero to nine become words; negatives and numbers from 10 up become digits, which also keeps the
// array index in range. Capitalizing relies on each word starting with a lowercase letter.
std::string TaskGroupSummary::countText(std::int64_t n, bool capitalized) {
    static const char* const words[] = {"zero", "one", "two",   "three", "four",
                                        "five", "six", "seven", "eight", "nine"};
    if (n < 0 || n >= 10) return std::to_string(n);
    std::string text = words[n];
    if (capitalized) text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string TaskGroupSummary::quotedFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that is empty or ends in a slash leaves no name, so an unquoted phrase that still
    // fits the sentence stands in.
    if (name.empty()) return "one file";
    // Characters, not bytes: cut at a code point boundary.
    std::vector<std::size_t> starts;
    // In UTF-8, continuation bytes have the top bits 10, so each other byte marks where a code
    // point starts.
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The entry at index 20 is the byte offset of the 21st code point, so a cut there keeps
    // exactly 20. A name of 25 characters becomes its first 20 plus dots; one of 20 stays whole.
    if (starts.size() >= 21) return "\"" + name.substr(0, starts[20]) + "...\"";
    return "\"" + name + "\"";
}

}  // namespace pelorin
