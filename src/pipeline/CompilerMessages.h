#pragma once
// Reading what a stylesheet or script compiler printed when it failed: the
// error itself (which Dart Sass and Less print after every warning of the
// run, so that it comes last), the warnings apart, and where the error is
// (file, line, column, the offending line) for the log's syntax report.
// Plain functions of the text; they never touch a file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/SyntaxCheckReport.h"

namespace pelorin {

class CompilerMessages {
  public:
    CompilerMessages() = delete;

    enum class Tool { dartSass, less, stylus };

    // Where a compiler places an error.
    struct Place {
        std::string path;  // absolute, as the compiler's name resolves from its working folder
        std::int64_t line = 0;    // from 1
        std::int64_t column = 0;  // from 1
        std::string reason;
        std::string evidence;  // the line at fault, cut around the column when long

        friend bool operator==(const Place&, const Place&) = default;
    };

    struct Failure {
        std::string error;     // the error's block, to the end of the text
        std::string warnings;  // what came before it, trimmed; "" when nothing
        std::optional<Place> place;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // The text of a failed run split into its error and the warnings before
    // it, with the error's place. The error's block is the first paragraph
    // that begins with "Error: " or a named error ("NameError: "); a text
    // without one is all error. Relative file names resolve against
    // `workingFolder`. Less source lines are cut around the error's column.
    static Failure readFailure(Tool tool, std::string_view text, const std::string& workingFolder);

    // Each "file(line,column): error TS…: message" of the TypeScript
    // compiler's output, with the lines indented below it, at most `limit`
    // of them; `total` (when given) counts them all.
    static std::vector<Place> typeScriptErrors(std::string_view output, const std::string& workingFolder,
                                               std::size_t limit = kMaximumListedErrors,
                                               std::size_t* total = nullptr);

    // A syntax report of the places, one file entry per file in the order
    // they first come; `total` is the count of errors the run reported
    // (at least the places given).
    static SyntaxCheckReport reportFor(const std::vector<Place>& places, std::size_t total = 0);

    static constexpr std::size_t kMaximumListedErrors = 100;
    // How many characters of the line at fault a place keeps.
    static constexpr std::size_t kEvidenceWidth = 160;
};

}  // namespace pelorin
