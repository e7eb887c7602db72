/*
 * Splits the text of a failed compiler run into the error, the warnings before it and the place at
 * fault, and builds a syntax report from such places. readFailure finds the paragraph where the
 * error starts and hands that block to its tool's reader, which takes out path, line, column and
 * reason and looks up the source line in the printed snippet. typeScriptErrors reads its own
 * one-line format and leaves the evidence empty. The helpers pass views into the caller's text, so
 * these must not outlive it; results are copied into strings.
 */
#include "pipeline/CompilerMessages.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "log/LogText.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Gives at least one line, an empty one for empty text, so callers may read lines[0] unchecked.
// "a\r\nb" gives "a" and "b", and a final newline adds a last empty line. The views point into
// `text`, which readFailure needs to compute an offset.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool isBlank(std::string_view line) { return trimmed(line).empty(); }

// The whole text must be a number: "12" gives 12, while "", "12a" and "-3" give nothing. The limit
// of twelve characters keeps the value well inside 64 bits. Zero passes, so code that subtracts
// one from a column has to check for it.
std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 12) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// "Error: ", "NameError: ", "DEPRECATION WARNING" is not one.
bool beginsError(std::string_view line) {
    // Only the text before the first ": " is judged: "NameError" passes, "Error reading nope.scss"
    // does not. A true result also promises that the line holds ": ", which the Sass and Stylus
    // readers rely on when they add 2 to its position.
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, colon);
    if (!name.ends_with("Error")) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

std::string absolute(std::string_view name, const std::string& folder) {
    std::string text(name);
    if (text.starts_with("file://")) text.erase(0, 7);
    fs::path path(text);
    if (path.is_relative() && !folder.empty()) path = fs::path(folder) / path;
    return path.lexically_normal().string();
}

// Columns count from 1 but the cut wants an offset from 0. A column of 0 stays at 0, because
// subtracting one would wrap to a huge unsigned offset.
std::string evidenceFrom(std::string_view line, std::int64_t column) {
    return LogText::lineAroundColumn(line, column > 0 ? static_cast<std::size_t>(column - 1) : 0,
                                     CompilerMessages::kEvidenceWidth);
}

// The source line `line` in a snippet whose lines read `gutter` + text,
// where the gutter is spaces, the number, then `bar`.
std::optional<std::string_view> snippetLine(const std::vector<std::string_view>& lines, std::int64_t line,
                                            std::string_view bar) {
    const std::string wanted = std::to_string(line);
    for (std::string_view candidate : lines) {
        const std::size_t start = candidate.find_first_not_of(' ');
        if (start == std::string_view::npos || !candidate.substr(start).starts_with(wanted)) continue;
        std::string_view rest = candidate.substr(start + wanted.size());
        if (!bar.empty()) {
            const std::size_t spaces = rest.find_first_not_of(' ');
            if (spaces == std::string_view::npos || !rest.substr(spaces).starts_with(bar)) continue;
            rest.remove_prefix(spaces + bar.size());
            if (rest.starts_with(' ')) rest.remove_prefix(1);
            return rest;
        }
        if (!rest.starts_with(' ')) continue;
        return rest.substr(1);
    }
    return std::nullopt;
}

// Dart Sass: "Error: message" (more lines of it), a snippet between "╷"
// and "╵", then the stack of places, innermost first:
// "  _partial.scss 2:10  @import".
std::optional<CompilerMessages::Place> sassPlace(std::string_view error, const std::string& folder) {
    const std::vector<std::string_view> lines = linesOf(error);
    CompilerMessages::Place place;
    std::size_t index = 0;
    std::string reason(lines[0].substr(lines[0].find(": ") + 2));
    // A message can run over several lines, which belong to the reason until the snippet's frame
    // or a blank line begins.
    for (index = 1; index < lines.size(); ++index) {
        const std::string_view line = trimmed(lines[index]);
        if (line.starts_with("╷") || line.starts_with("┌") || line.starts_with("╵") || isBlank(line)) break;
        reason += '\n';
        reason += lines[index];
    }
    place.reason = std::string(trimmed(reason));
    for (; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        // Places in the stack are indented, so a snippet row such as "2 │ …" is passed over here,
        // as is any overlong line.
        if (!line.starts_with(' ') || line.size() > 4096) continue;
        std::string_view location = trimmed(line);
        // Two spaces part the place from what follows it: "_partial.scss 2:10  @import" leaves
        // "_partial.scss 2:10". The last space then divides path from numbers, so a single space
        // inside a file name stays in the path.
        if (const std::size_t member = location.find("  "); member != std::string_view::npos)
            location = location.substr(0, member);
        const std::size_t space = location.rfind(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view numbers = location.substr(space + 1);
        const std::size_t colon = numbers.find(':');
        if (colon == std::string_view::npos) continue;
        const auto lineNumber = number(numbers.substr(0, colon));
        const auto column = number(numbers.substr(colon + 1));
        // A snippet row padded with spaces gets this far too, and its source text may end in
        // something like "1:2". The bar in front of it gives it away.
        if (!lineNumber || !column || location.substr(0, space).find("│") != std::string_view::npos) continue;
        // The first match is the innermost place, where the error lies; the files that import it
        // come later and are not read.
        place.path = absolute(location.substr(0, space), folder);
        place.line = *lineNumber;
        place.column = *column;
        if (auto source = snippetLine(lines, place.line, "│")) place.evidence = evidenceFrom(*source, place.column);
        return place;
    }
    return std::nullopt;
}

// Less: "NameError: message in /path/file.less on line 2, column 10:", then
// the lines around it, each as its number, a space and the text.
std::optional<CompilerMessages::Place> lessPlace(std::string_view error) {
    const std::vector<std::string_view> lines = linesOf(error);
    std::string_view header = lines[0];
    const std::size_t on = header.rfind(" on line ");
    if (on == std::string_view::npos || !header.ends_with(':')) return std::nullopt;
    // The 9 is the length of " on line ", and the 10 also takes off the closing colon.
    std::string_view numbers = header.substr(on + 9, header.size() - on - 10);  // "2, column 10"
    const std::size_t comma = numbers.find(", column ");
    if (comma == std::string_view::npos) return std::nullopt;
    const auto lineNumber = number(numbers.substr(0, comma));
    const auto column = number(numbers.substr(comma + 9));
    const std::size_t in = header.rfind(" in ", on);
    if (!lineNumber || !column || in == std::string_view::npos) return std::nullopt;
    CompilerMessages::Place place;
    place.path = absolute(header.substr(in + 4, on - in - 4), {});
    place.line = *lineNumber;
    place.column = *column;
    place.reason = std::string(header.substr(header.find(": ") + 2, in - header.find(": ") - 2));
    if (auto source = snippetLine(lines, place.line, {})) place.evidence = evidenceFrom(*source, place.column);
    return place;
}

// Less shows the lines around an error whole: in a minified file one line
// is the whole file. Each is cut around the error's column.
std::string lessSnippetCut(std::string_view error, std::int64_t column) {
    const std::vector<std::string_view> lines = linesOf(error);
    std::string out;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) out += '\n';
        const std::string_view line = lines[index];
        const std::size_t space = line.find(' ');
        // The header, short lines and lines that do not start with a number and a space are copied
        // unchanged.
        if (index == 0 || line.size() <= LogText::kMaximumLineLength || space == std::string_view::npos ||
            !number(line.substr(0, space))) {
            out += line;
            continue;
        }
        // The line number stays in front of the cut text, so the snippet can still be followed.
        // Neighbouring long lines are cut around the same column.
        out += line.substr(0, space + 1);
        out += LogText::lineAroundColumn(line.substr(space + 1), column > 0 ? column - 1 : 0);
    }
    return out;
}

// Stylus: "ParseError: /path/file.styl:3:1", the lines around it
// ("   3| text"), a line of dashes ending in "^", a blank line, the message.
std::optional<CompilerMessages::Place> stylusPlace(std::string_view error, const std::string& folder) {
    const std::vector<std::string_view> lines = linesOf(error);
    const std::string_view header = lines[0];
    const std::string_view location = header.substr(header.find(": ") + 2);
    const std::size_t second = location.rfind(':');
    // The numbers are read from the right, so other colons stay in the path: "/q/m2.styl:1:9"
    // gives "/q/m2.styl", 1 and 9. A colon at position 0 is refused first, since second - 1 would
    // wrap around.
    const std::size_t first = second == std::string_view::npos || second == 0 ? std::string_view::npos
                                                                                : location.rfind(':', second - 1);
    if (first == std::string_view::npos) return std::nullopt;
    const auto lineNumber = number(location.substr(first + 1, second - first - 1));
    const auto column = number(location.substr(second + 1));
    if (!lineNumber || !column) return std::nullopt;
    CompilerMessages::Place place;
    place.path = absolute(location.substr(0, first), folder);
    place.line = *lineNumber;
    place.column = *column;
    // Skips the snippet up to the blank line, then the blank lines themselves. The message starts
    // there and ends at the next blank line or at a stack frame.
    std::size_t index = 1;
    while (index < lines.size() && !isBlank(lines[index])) ++index;
    while (index < lines.size() && isBlank(lines[index])) ++index;
    std::string reason;
    for (; index < lines.size() && !isBlank(lines[index]) && !lines[index].starts_with("    at "); ++index) {
        if (!reason.empty()) reason += '\n';
        reason += lines[index];
    }
    // When no message follows the snippet, the error's name, such as "ParseError", serves as the
    // reason.
    place.reason = reason.empty() ? std::string(header.substr(0, header.find(": "))) : reason;
    if (auto source = snippetLine(lines, place.line, "|")) place.evidence = evidenceFrom(*source, place.column);
    return place;
}

}  // namespace

CompilerMessages::Failure CompilerMessages::readFailure(Tool tool, std::string_view text,
                                                        const std::string& workingFolder) {
    text = trimmed(text);
    Failure failure;
    const std::vector<std::string_view> lines = linesOf(text);
    std::size_t errorStart = std::string_view::npos;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // An error counts only at the start of a paragraph, so "Error: " in the middle of a
        // warning does not end the warnings early. The first match wins, and everything after it
        // belongs to the error.
        if ((index == 0 || isBlank(lines[index - 1])) && beginsError(lines[index])) {
            // The line is a view into the trimmed `text`, so the distance between the two pointers
            // is the error's offset, whichever line endings were used.
            errorStart = static_cast<std::size_t>(lines[index].data() - text.data());
            break;
        }
    }
    if (errorStart == std::string_view::npos) {
        failure.error = std::string(text);
        return failure;
    }
    failure.error = std::string(text.substr(errorStart));
    failure.warnings = std::string(trimmed(text.substr(0, errorStart)));
    switch (tool) {
        case Tool::dartSass: failure.place = sassPlace(failure.error, workingFolder); break;
        case Tool::less:
            failure.place = lessPlace(failure.error);
            // The cut comes after the place is read: the evidence is taken from the whole line,
            // where the column still fits.
            if (failure.place) failure.error = lessSnippetCut(failure.error, failure.place->column);
            break;
        case Tool::stylus: failure.place = stylusPlace(failure.error, workingFolder); break;
    }
    return failure;
}

std::vector<CompilerMessages::Place> CompilerMessages::typeScriptErrors(std::string_view output,
                                                                        const std::string& workingFolder,
                                                                        std::size_t limit, std::size_t* total) {
    std::vector<Place> places;
    std::size_t count = 0;
    bool continuing = false;  // the last error is listed: its indented lines belong to it
    for (std::string_view line : linesOf(output)) {
        if (line.starts_with("  ") && continuing) {
            places.back().reason += '\n';
            places.back().reason += trimmed(line);
            continue;
        }
        continuing = false;
        const std::size_t marker = line.find("): error TS");
        // In "a(1).ts(1,5): error TS2322: …" the last '(' before the marker opens the numbers, so
        // the path stays "a(1).ts". A line without a file, such as "error TS5023: …", has no
        // marker and is not counted.
        const std::size_t open = marker == std::string_view::npos ? marker : line.rfind('(', marker);
        if (open == std::string_view::npos || open == 0) continue;
        const std::string_view numbers = line.substr(open + 1, marker - open - 1);
        const std::size_t comma = numbers.find(',');
        if (comma == std::string_view::npos) continue;
        const auto lineNumber = number(numbers.substr(0, comma));
        const auto column = number(numbers.substr(comma + 1));
        if (!lineNumber || !column) continue;
        ++count;
        // Past the limit an error is counted but not kept. `continuing` stays false, so its
        // indented lines are not added to the last listed error.
        if (places.size() >= limit) continue;
        Place place;
        place.path = absolute(line.substr(0, open), workingFolder);
        place.line = *lineNumber;
        place.column = *column;
        const std::string_view message = line.substr(marker + 3);  // "error TS2322: ..."
        const std::size_t colon = message.find(": ");
        place.reason = std::string(colon == std::string_view::npos ? message : message.substr(colon + 2));
        places.push_back(std::move(place));
        continuing = true;
    }
    if (total) *total = count;
    return places;
}

SyntaxCheckReport CompilerMessages::reportFor(const std::vector<Place>& places, std::size_t total) {
    SyntaxCheckReport report;
    report.resultType = LPCompilerResultType::error;
    // Taking the larger number lets the default total of 0 stand for the places given.
    report.reportedIssueCount = static_cast<std::int64_t>(std::max(total, places.size()));
    for (const Place& place : places) {
        // Errors of one file need not be adjacent: a later one joins the entry made for the first.
        auto file = std::find_if(report.files.begin(), report.files.end(),
                                 [&](const SyntaxCheckReport::File& f) { return f.path == place.path; });
        if (file == report.files.end()) {
            report.files.push_back(SyntaxCheckReport::File{place.path, true, 0, {}});
            // push_back may move the entries, so the iterator from the search can no longer be
            // used.
            file = report.files.end() - 1;
        }
        SyntaxCheckReport::Issue issue;
        issue.reason = place.reason;
        issue.evidence = place.evidence;
        // Nothing is shifted here, so raw and adjusted positions are equal.
        issue.rawLine = issue.adjustedLine = place.line;
        issue.rawColumn = issue.adjustedColumn = place.column;
        file->issues.push_back(std::move(issue));
    }
    return report;
}

}  // namespace pelorin
