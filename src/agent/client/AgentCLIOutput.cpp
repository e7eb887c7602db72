/*
 * Turns the JSON reply to an agent command into the text and exit code the command line hands
 * back. The result method parses the body and settles the exit code from the envelope's ok member
 * and the report's counts, then returns either the reply text itself or prose. The prose function
 * recognises a reply by the members it carries, tried in a fixed order where the first match wins,
 * and passes it to a formatter that builds lines. The small lookups at the top read a missing or
 * wrongly typed member as empty, false or zero, so formatters can ask for optional members without
 * checking each one.
 */
#include "agent/client/AgentCLIOutput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace pelorin {

namespace {

using Json = nlohmann::json;
using Lines = std::vector<std::string>;

// Decodes UTF-8 leniently: invalid sequences become U+FFFD.
std::string lenientUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        // The lead byte's high bits give the sequence length: 0xC3 shifted right by five is 6, so
        // two bytes. A stray continuation byte such as 0x80 matches no pattern and gets 0, which
        // marks it invalid.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        // Continuation bytes must have the form 10xxxxxx. The length test above has already ruled
        // out reading past the end.
        for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        // Lead bytes 0xC0 and 0xC1 could only spell characters below 0x80, which must take a
        // single byte.
        if (ok && len == 2 && c < 0xC2) ok = false;
        if (ok && len == 3) {
            unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            // Rejects values that fit in fewer bytes, and the surrogate range, which UTF-8 may not
            // encode. E0 80 80, for instance, decodes to 0 and is refused.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (ok && len == 4) {
            unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            // Four bytes are valid only from U+10000 up to U+10FFFF, so F4 90 80 80, which decodes
            // to 0x110000, is refused.
            if (cp < 0x10000 || cp > 0x10FFFF) ok = false;
        }
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            // Only one byte is skipped, so the next one gets its own chance as a lead byte: E2
            // followed by 41 becomes one replacement character and then "A", without losing the
            // letter.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The pointer leads into the object passed in and is valid only while that object lives unchanged.
// A member that is present but null gives a non-null pointer, so callers still have to test its
// type.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Gives an empty string both for an absent member and for one that is empty; use optionalText
// where the difference matters.
std::string text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}
std::optional<std::string> optionalText(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}
// Only a JSON true counts; the number 1 or the string "true" reads as false.
bool flag(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}
// Doubles as the presence test for numeric members, since null is accepted and fails. A value
// written as 3.0 parses as floating point and does not pass.
bool isWhole(const Json* v) { return v && (v->is_number_integer() || v->is_number_unsigned()); }
// Formats without arithmetic so that the full 64-bit range survives. Unsigned is asked first
// because the library's integer test also holds for unsigned numbers, and reading a value above
// INT64_MAX as signed would turn it negative.
std::string wholeText(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
    if (v && v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
    return "0";
}
// For members that are compared or added to. Unsigned values too large for the signed type are
// held at INT64_MAX rather than wrapping to a negative count.
long long whole(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<long long>(u);
    }
    if (v && v->is_number_integer()) return v->get<std::int64_t>();
    return 0;
}
std::string plural(long long n, const std::string& word) { return word + (n == 1 ? "" : "s"); }
std::string upper(std::string s) {
    // The cast to unsigned char comes first because toupper is undefined for negative values,
    // which bytes of non-ASCII text can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}
// Without tags the head stands alone, with no empty brackets after it.
std::string tagged(const std::string& head, const std::vector<std::string>& tags) {
    return tags.empty() ? head : head + "  [" + joined(tags, ", ") + "]";
}

// The order sets the precedence: a refusal hides everything else, and an expired wait outranks
// errors already found. With no result object, or no errorCount, a reply that is ok counts as
// success.
AgentCLIExit exitFor(bool succeeded, const Json* result) {
    if (!succeeded) return AgentCLIExit::refused;
    if (!result) return AgentCLIExit::success;
    const Json* timedOut = member(*result, "timedOut");
    if (timedOut && timedOut->is_boolean() && timedOut->get<bool>()) return AgentCLIExit::timedOut;
    if (whole(*result, "errorCount") > 0 && isWhole(member(*result, "errorCount"))) return AgentCLIExit::completedWithErrors;
    return AgentCLIExit::success;
}

// A whole compiledFileCount is what marks a work report; without it the nullopt tells prose to try
// the next shape. The target only changes the wording of the first line and whether the requested
// paths are compared.
std::optional<Lines> workReport(const Json& r, const std::string& target) {
    if (!isWhole(member(r, "compiledFileCount"))) return std::nullopt;
    Lines lines;
    // Each count picks its own plural, so one error and no warnings read "1 error, 0 warnings."
    long long n = whole(r, "compiledFileCount"), e = whole(r, "errorCount"), w = whole(r, "warningCount");
    const std::string counts =
        std::to_string(e) + " " + plural(e, "error") + ", " + std::to_string(w) + " " + plural(w, "warning") + ".";
    // npm compiles nothing, and a check writes no output: each report says
    // what was done.
    const bool packages = target == "/v1/packages";
    if (packages)
        lines.push_back("npm has finished. " + counts);
    else if (target == "/v1/check")
        lines.push_back("Checked " + std::to_string(n) + " " + plural(n, "file") + ". " + counts);
    else
        lines.push_back("Compiled " + std::to_string(n) + " " + plural(n, "file") + ". " + counts);
    // Explains a count higher than the user expects: one path requested and four files compiled
    // adds the note, while equal counts add nothing. A list holding anything but strings is passed
    // over.
    if (const Json* requested = member(r, "requestedPaths"); !packages && requested && requested->is_array()) {
        bool allText = std::all_of(requested->begin(), requested->end(), [](const Json& x) { return x.is_string(); });
        long long count = static_cast<long long>(requested->size());
        if (allText && count > 0 && count < n)
            lines.push_back("(You asked for " + std::to_string(count) + "; Pelorin rebuilt everything that depended on them.)");
    }
    // Malformed entries at any level are skipped one by one, so a single odd problem, report or
    // issue does not cost the reader the rest.
    if (const Json* problems = member(r, "problems"); problems && problems->is_array()) {
        for (const auto& p : *problems) {
            if (!p.is_object()) continue;
            lines.push_back("");
            lines.push_back(upper(text(p, "severity")) + "  " + text(p, "title"));
            if (auto message = text(p, "message"); !message.empty()) lines.push_back(message);
            if (const Json* reports = member(p, "syntaxReports"); reports && reports->is_array()) {
                for (const auto& report : *reports) {
                    if (!report.is_object()) continue;
                    const Json* issues = member(report, "issues");
                    if (!issues || !issues->is_array()) continue;
                    for (const auto& issue : *issues) {
                        if (!issue.is_object()) continue;
                        // The path belongs to the syntax report and is repeated for each of its
                        // issues, giving lines such as "  a.js:12:5  reason". A missing line or
                        // column shows as 0.
                        lines.push_back("  " + text(report, "path") + ":" + wholeText(issue, "line") + ":" +
                                        wholeText(issue, "column") + "  " + text(issue, "reason"));
                    }
                }
            }
        }
    }
    // The problems gathered so far are still listed above this notice. The same member makes
    // exitFor return its timed-out code.
    if (flag(r, "timedOut")) {
        lines.push_back("");
        lines.push_back("The wait expired. The work may still be going; ask again with a later --since.");
    }
    if (flag(r, "logTruncated")) {
        lines.push_back("");
        lines.push_back("Some log entries were discarded before they could be read, so these counts are lower bounds.");
    }
    return lines;
}

// Recognised by a whole logCursor. Since prose tries workReport first, a reply that also carries
// compiledFileCount never gets here.
std::optional<Lines> statusReport(const Json& r) {
    if (!isWhole(member(r, "logCursor"))) return std::nullopt;
    Lines lines;
    lines.push_back("Projects: " + wholeText(r, "projectCount") + "    Frameworks: " + wholeText(r, "frameworkCount"));
    // The explicit std::string is needed because two character pointers cannot be added with +.
    lines.push_back(std::string("Indexing: ") + (flag(r, "isIndexing") ? "yes" : "no") +
                    "    Compiling: " + (flag(r, "isCompiling") ? "yes" : "no") +
                    "    Watching: " + (flag(r, "isFileWatchingPaused") ? "PAUSED" : "on"));
    lines.push_back("Log cursor: " + wholeText(r, "logCursor"));
    // Shown only while there is a build to describe; an absent or null activeBuild leaves the line
    // out.
    if (const Json* build = member(r, "activeBuild"); build && build->is_object())
        lines.push_back("Building \"" + text(*build, "projectName") + "\": " + wholeText(*build, "itemsCompleted") +
                        " of " + wholeText(*build, "itemsTotal"));
    if (flag(r, "isFileWatchingPaused")) {
        lines.push_back("");
        lines.push_back("File watching is paused, so saving a file will not compile it. Resume with \"pelorin watch resume\".");
    }
    if (const Json* missing = member(r, "toolsNotKeptFrom");
        missing && missing->is_array() && !missing->empty()) {
        std::string names;
        // Entries that are not strings are dropped, and the comma depends on whether a name has
        // been added yet rather than on the position in the list.
        for (const Json& name : *missing)
            if (name.is_string()) names += (names.empty() ? "" : ", ") + name.get<std::string>();
        lines.push_back("");
        lines.push_back("This system's kernel does not keep the build's tools from: " + names + ".");
    }
    return lines;
}

// One line per entry, such as "42  ERROR  title". The cursor goes through wholeText, so large
// values print exactly.
std::string logLine(const Json& e) { return wholeText(e, "cursor") + "  " + upper(text(e, "severity")) + "  " + text(e, "title"); }

// Returns two lines in one string, which works because the lines are later joined with the same
// newline. A project is tagged OFF unless isEnabled is true, so a missing member also reads as
// off.
std::string projectLine(const Json& p) {
    std::vector<std::string> tags;
    if (flag(p, "isFramework")) tags.push_back("framework");
    if (!flag(p, "isEnabled")) tags.push_back("OFF");
    return tagged(text(p, "name"), tags) + "\n  " + text(p, "path");
}

std::string fileLine(const Json& f) {
    // The full path is the fallback for a reply without a relative one.
    auto relative = optionalText(f, "relativePath");
    std::string head = relative ? *relative : text(f, "path");
    std::vector<std::string> tags;
    std::string action = text(f, "outputAction");
    // Compiling is the ordinary case and goes untagged, so that the tags point out what differs.
    if (action != "compile") tags.push_back(upper(action));
    if (flag(f, "outputPathIsChosen")) tags.push_back("path chosen");
    if (flag(f, "outputActionIsChosen")) tags.push_back("action chosen");
    if (flag(f, "isShadowItem")) tags.push_back("outside the project");
    // Written as a negation so that an absent or non-boolean member also counts as missing; only
    // an explicit true leaves the tag out.
    if (const Json* exists = member(f, "exists"); !(exists && exists->is_boolean() && exists->get<bool>()))
        tags.push_back("MISSING");
    std::string line = tagged(head, tags);
    if (auto out = optionalText(f, "outputPath")) line += "\n    \u2192 " + *out;
    return line;
}

// The value type and propagation are taken as given and come first; language and group are added
// only when the reply names them.
std::string descriptorLine(const Json& d) {
    std::vector<std::string> tags{text(d, "valueType"), text(d, "propagation")};
    if (auto language = optionalText(d, "language")) tags.push_back(*language);
    if (auto group = optionalText(d, "group")) tags.push_back("group " + *group);
    return text(d, "name") + "  [" + joined(tags, ", ") + "]";
}

Lines fileListLines(const Json& files, const Json& r) {
    if (files.empty())
        return {"Nothing matched. If you expected a file here, refresh the project \u2014 this is Pelorin's index, not the disk."};
    Lines lines;
    for (const auto& f : files) lines.push_back(fileLine(f));
    lines.push_back("");
    long long c = static_cast<long long>(files.size());
    // Without a whole total the number of files in this reply stands in for it, so the line reads
    // as complete, for example "3 of 3."
    std::string total = isWhole(member(r, "total")) ? wholeText(r, "total") : std::to_string(c);
    lines.push_back(std::to_string(c) + " of " + total + ".");
    // The next offset is this reply's offset plus the files it held: 50 files at offset 50 suggest
    // --offset 100. A missing offset counts as 0, as for a first page.
    if (flag(r, "truncated")) lines.push_back("More to come: ask again with --offset " + std::to_string(c + whole(r, "offset")) + ".");
    return lines;
}

// Each note must be a string, because get throws on another type; prose checks the whole list
// before calling.
Lines schemaLines(const Json& endpoints, const Json& notes) {
    Lines lines{"Endpoints:"};
    for (const auto& e : endpoints) {
        // Fits the method into five columns so that the paths line up: "GET" gains two spaces, and
        // a longer name is cut to five letters.
        std::string method = text(e, "method").substr(0, 5);
        method.resize(5, ' ');
        lines.push_back("  " + method + " " + text(e, "path"));
        lines.push_back("        " + text(e, "summary"));
    }
    lines.push_back("");
    lines.push_back("Things worth knowing:");
    for (const auto& n : notes) {
        lines.push_back("");
        lines.push_back("  \u2022 " + n.get<std::string>());
    }
    return lines;
}

// Expects a number, which valueLines has checked. Integers are printed from their own type,
// because going through a double would lose digits above 2^53.
std::string plainNumber(const Json& v) {
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    double d = v.get<double>();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    // Shortest form that reads back the same.
    for (int precision = 1; precision <= 17; ++precision) {
        // Tries ever more significant digits until the text reads back as the same double: 1.25
        // fails as "1" and "1.2" and is returned at three digits. Seventeen digits are enough for
        // any finite double, so the loop ends there at the latest.
        char candidate[64];
        std::snprintf(candidate, sizeof candidate, "%.*g", precision, d);
        if (std::strtod(candidate, nullptr) == d) return candidate;
    }
    return buffer;
}

// Anything but an object gives no lines, which lets callers pass on whatever they found. The keys
// are sorted, so the listing does not depend on the order in the reply.
Lines valueLines(const Json& values) {
    Lines lines;
    if (!values.is_object()) return lines;
    std::vector<std::string> keys;
    for (auto it = values.begin(); it != values.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys) {
        const Json& v = values.at(key);
        std::string shown;
        // An empty list passes this test and shows nothing after the equals sign, whereas null, an
        // object or a list with other types in it falls through to "(unset)".
        if (v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& x) { return x.is_string(); })) {
            std::vector<std::string> items;
            for (const auto& x : v) items.push_back(x.get<std::string>());
            shown = joined(items, ", ");
        } else if (v.is_boolean()) {
            shown = v.get<bool>() ? "true" : "false";
        } else if (v.is_number()) {
            shown = plainNumber(v);
        } else if (v.is_string()) {
            shown = v.get<std::string>();
        } else {
            shown = "(unset)";
        }
        lines.push_back(std::string("  ").append(key).append(" = ").append(shown));
    }
    return lines;
}

// Accepts null, so the result of member can be passed straight in. An empty array passes too,
// which is why callers that print a heading also test for emptiness.
bool isTextList(const Json* v) {
    return v && v->is_array() && std::all_of(v->begin(), v->end(), [](const Json& x) { return x.is_string(); });
}
bool isObjectList(const Json* v) {
    return v && v->is_array() && std::all_of(v->begin(), v->end(), [](const Json& x) { return x.is_object(); });
}
// Call only on a list that isTextList has accepted; get throws on an element that is not a string.
std::vector<std::string> texts(const Json& list) {
    std::vector<std::string> out;
    for (const auto& x : list) out.push_back(x.get<std::string>());
    return out;
}

// One sidebar group: its name, then each of its projects' paths.
Lines groupLines(const Json& g) {
    std::vector<std::string> tags;
    // A group counts as permanent unless the reply says it is editable.
    if (!flag(g, "isEditable")) tags.push_back("permanent");
    Lines lines{tagged(text(g, "name"), tags)};
    const Json* paths = member(g, "projectPaths");
    if (isTextList(paths) && !paths->empty()) {
        for (const auto& path : texts(*paths)) lines.push_back("  " + path);
    } else {
        lines.push_back("  (no projects)");
    }
    return lines;
}

Lines groupListLines(const Json& groups) {
    if (groups.empty()) return {"No groups."};
    Lines lines;
    for (const auto& g : groups) {
        if (!lines.empty()) lines.push_back("");
        for (auto& l : groupLines(g)) lines.push_back(l);
    }
    return lines;
}

// One collection row (a hook, build step, WebP preset or user language): its
// name and kind of step, its id (which the other collection commands take),
// what it matches, then its values.
Lines rowLines(const Json& row, const std::string& indent) {
    std::vector<std::string> tags;
    if (auto type = optionalText(row, "buildStepType")) tags.push_back(*type);
    if (isWhole(member(row, "position"))) tags.push_back("position " + wholeText(row, "position"));
    std::string name = text(row, "name");
    Lines lines{indent + tagged(name.empty() ? "(unnamed)" : name, tags)};
    lines.push_back(indent + "  id: " + text(row, "id"));
    if (auto matches = optionalText(row, "matches")) lines.push_back(indent + "  matches: " + *matches);
    const Json* values = member(row, "values");
    // An empty object takes the place of missing values. The temporary may end before the loop
    // body runs, because valueLines returns strings of its own.
    for (auto& l : valueLines(values && values->is_object() ? *values : Json::object())) lines.push_back(indent + l);
    return lines;
}

// Rows are passed as pointers into the parsed reply, which must outlive this call. A blank line
// goes between rows but not before the first, so callers can place the block directly under a
// heading.
Lines rowListLines(const std::vector<const Json*>& rows, const std::string& indent) {
    Lines lines;
    for (const Json* row : rows) {
        if (!lines.empty()) lines.push_back("");
        for (auto& l : rowLines(*row, indent)) lines.push_back(l);
    }
    return lines;
}

// Every collection of a project, kinds in ascending order.
Lines collectionLines(const Json& collections) {
    if (collections.empty()) return {"No collections."};
    Lines lines;
    // The library's default object type keeps its keys sorted, so plain iteration already gives
    // the ascending order.
    for (auto it = collections.begin(); it != collections.end(); ++it) {
        if (!lines.empty()) lines.push_back("");
        lines.push_back(it.key() + ":");
        std::vector<const Json*> rows;
        if (it.value().is_array())
            for (const auto& row : it.value())
                if (row.is_object()) rows.push_back(&row);
        // Tests the filtered rows rather than the array, so a kind whose value is not an array, or
        // holds no objects, also shows "(none)".
        if (rows.empty()) lines.push_back("  (none)");
        for (auto& l : rowListLines(rows, "  ")) lines.push_back(l);
    }
    return lines;
}

Lines skippedFolderLines(const Json& folders) {
    if (folders.empty()) return {"No folders are skipped."};
    Lines lines{"Skipped folders:"};
    for (const auto& folder : texts(folders)) lines.push_back("  " + folder);
    return lines;
}

// Prints the project-wide block first, then one block per language sorted by name. Either argument
// may be an empty object, which is how prose shows only one of the two parts.
Lines settingLines(const Json& project, const Json& languages) {
    Lines lines;
    if (project.is_object() && !project.empty()) {
        lines.push_back("Project-wide:");
        for (auto& l : valueLines(project)) lines.push_back(l);
    }
    if (languages.is_object()) {
        std::vector<std::string> keys;
        for (auto it = languages.begin(); it != languages.end(); ++it) keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        for (const auto& key : keys) {
            const Json& inner = languages.at(key);
            // Skipped before the heading is added, since a language without values would otherwise
            // leave a bare name in the list.
            if (!inner.is_object() || inner.empty()) continue;
            if (!lines.empty()) lines.push_back("");
            lines.push_back(key + ":");
            for (auto& l : valueLines(inner)) lines.push_back(l);
        }
    }
    if (lines.empty()) return {"No settings."};
    return lines;
}

// The result pointer is null when the reply's result is not an object, so lists are read from the
// whole envelope instead. Several shapes share members such as id, name and path; when adding one,
// check that no earlier test already claims it.
Lines prose(const Json* result, const Json& whole, const std::string& target) {
    const Json* rawResult = member(whole, "result");
    if (rawResult && rawResult->is_array()) {
        std::vector<const Json*> objects;
        for (const auto& item : *rawResult)
            if (item.is_object()) objects.push_back(&item);
        // A list is formatted only if every item is an object. The first item then decides the
        // form for all: id with values means collection rows, valueType means setting descriptors,
        // and anything else is shown as projects.
        if (!rawResult->empty() && objects.size() == rawResult->size()) {
            const Json& first = *objects.front();
            if (optionalText(first, "id") && member(first, "values")) return rowListLines(objects, "");
            bool descriptors = member(first, "valueType") != nullptr;
            Lines lines;
            for (const Json* o : objects) lines.push_back(descriptors ? descriptorLine(*o) : projectLine(*o));
            return lines;
        }
        if (rawResult->empty()) return {"No projects."};
    }
    // Reached for a successful reply without a result object, and for a list that is neither empty
    // nor made up of objects alone.
    if (!result) return {"Done."};
    const Json& r = *result;
    if (auto lines = workReport(r, target)) return *lines;
    if (auto lines = statusReport(r)) return *lines;
    if (const Json* entries = member(r, "entries");
        entries && entries->is_array() && std::all_of(entries->begin(), entries->end(), [](const Json& x) { return x.is_object(); })) {
        if (entries->empty()) return {"Nothing logged."};
        Lines lines;
        for (const auto& e : *entries) lines.push_back(logLine(e));
        return lines;
    }
    const Json* notes = member(r, "notes");
    const Json* endpoints = member(r, "endpoints");
    // Both lists are checked in full before the call, because schemaLines reads each note as a
    // string without testing it.
    if (notes && notes->is_array() && std::all_of(notes->begin(), notes->end(), [](const Json& x) { return x.is_string(); }) &&
        endpoints && endpoints->is_array() &&
        std::all_of(endpoints->begin(), endpoints->end(), [](const Json& x) { return x.is_object(); }))
        return schemaLines(*endpoints, *notes);
    if (const Json* files = member(r, "files");
        files && files->is_array() && std::all_of(files->begin(), files->end(), [](const Json& x) { return x.is_object(); }))
        return fileListLines(*files, r);
    if (const Json* file = member(r, "file"); file && file->is_object()) {
        // The empty second element puts a blank line between the file and its values; warnings
        // follow in a block of their own only if there are some.
        Lines lines{fileLine(*file), ""};
        const Json* values = member(r, "values");
        for (auto& l : valueLines(values && values->is_object() ? *values : Json::object())) lines.push_back(l);
        if (const Json* warnings = member(r, "warnings"); isTextList(warnings) && !warnings->empty()) {
            lines.push_back("");
            for (const std::string& warning : texts(*warnings)) lines.push_back("Warning: " + warning);
        }
        return lines;
    }
    if (const Json* project = member(r, "project"); project && project->is_object()) {
        const Json* languages = member(r, "languages");
        return settingLines(*project, languages && languages->is_object() ? *languages : Json::object());
    }
    if (const Json* applied = member(r, "applied"); applied && applied->is_object()) {
        // The settings of a language are shown under its name.
        Lines lines;
        if (auto language = optionalText(r, "language")) {
            std::string heading = *language;
            if (auto extension = optionalText(r, "fileExtension")) heading += " (." + *extension + ")";
            // The inner pair starts with a string, so the library builds an object with the
            // heading as its only key. settingLines then treats it as a language block: language
            // "sass" with extension "scss" is headed "sass (.scss):".
            lines = settingLines(Json::object(), Json{{heading, *applied}});
        } else {
            lines = settingLines(*applied, Json::object());
        }
        if (const Json* copied = member(r, "propagatedSettings"); isTextList(copied) && !copied->empty()) {
            lines.push_back("");
            lines.push_back("Also set on the project's existing files: " + joined(texts(*copied), ", ") + ".");
        }
        if (const Json* stale = member(r, "outputPathsStale"); isTextList(stale) && !stale->empty()) {
            lines.push_back("");
            // One line per language, because each needs its own command with its name filled in.
            for (const auto& language : texts(*stale))
                lines.push_back(std::string("Existing ")
                                    .append(language)
                                    .append(" files keep their output paths; to recalculate them, run "
                                            "\"pelorin settings apply-output-paths --language ")
                                    .append(language)
                                    .append("\"."));
        }
        return lines;
    }
    if (const Json* groups = member(r, "groups"); isObjectList(groups)) return groupListLines(*groups);
    // A single group has the same members as an entry of the groups list and shares its formatter.
    // Both members are required, since a name alone would fit other replies.
    if (isTextList(member(r, "projectPaths")) && optionalText(r, "name")) return groupLines(r);
    if (const Json* collections = member(r, "collections"); collections && collections->is_object())
        return collectionLines(*collections);
    // The same pair of members that marks a row in a list, here for a reply holding just one.
    if (optionalText(r, "id") && member(r, "values")) return rowLines(r, "");
    if (const Json* skipped = member(r, "skippedFolders"); isTextList(skipped)) return skippedFolderLines(*skipped);
    if (optionalText(r, "path") && member(r, "isEnabled")) return {projectLine(r)};
    // The address is printed alone, with no words around it.
    if (auto url = optionalText(r, "url")) return {*url};
    return {"Done."};
}

} // namespace

AgentCLIOutput::Result AgentCLIOutput::result(const AgentSocketResponse& response, bool wantsJSON,
                                              const std::string& target) {
    // With exceptions switched off, a body that does not parse comes back as a discarded value,
    // which must be tested before any lookup. Valid JSON that is not an object is turned away as
    // well, even when JSON was asked for.
    Json envelope = Json::parse(response.body, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) return Result{"Pelorin's reply could not be read.", true, AgentCLIExit::refused};
    const Json* okMember = member(envelope, "ok");
    bool ok = okMember && okMember->is_boolean() && okMember->get<bool>();
    const Json* resultMember = member(envelope, "result");
    // A list result leaves this null and so cannot affect the exit code; prose finds the list
    // again through the envelope.
    const Json* result = resultMember && resultMember->is_object() ? resultMember : nullptr;
    AgentCLIExit exit = exitFor(ok, result);
    // Passes on the reply's own text rather than writing the parsed value out again, so its layout
    // and member order stay as received. The exit code is the one the prose form would give.
    if (wantsJSON) return Result{lenientUtf8(response.body), !ok, exit};
    if (ok) {
        Lines lines = prose(result, envelope, target);
        return Result{joined(lines, "\n"), false, exit};
    }
    // Stands in when the error object is absent or has no text message, so a refusal is never
    // silent.
    std::string message = "Pelorin refused the request.";
    if (const Json* error = member(envelope, "error"); error && error->is_object())
        if (auto m = optionalText(*error, "message")) message = *m;
    return Result{message, true, exit};
}

} // namespace pelorin
