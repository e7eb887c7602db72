/*
 * Creates, edits and reads package.json text. Reading goes through nlohmann::json, but raising
 * version ranges needs a second pass: the text is parsed once to prove it valid, then SpanReader
 * walks the same bytes and notes where the range strings lie, so that only those are replaced.
 * isSemVerRange decides which ranges may be touched, and raiseSemVerLimitsIfNeeded wraps the text
 * edit with reading and writing the file. Failures come back as false or an empty optional, with a
 * diagnostic line where files are involved.
 */
#include "packages/PackageManifest.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

// The lists whose ranges raisedText may change; a top-level member with another name is skipped
// whole, even if it holds the same package names.
constexpr const char* kLists[] = {"dependencies", "devDependencies", "optionalDependencies"};

void diagnostic(const std::string& line) { std::cout << line << std::endl; }

std::string fileURL(const std::string& path) { return "file://" + path; }

// A minimal reader of JSON text that keeps where each value lies, so that
// single values can be replaced without touching anything else.
class SpanReader {
public:
    // A byte-order mark at the start is passed over.
    explicit SpanReader(std::string_view text) : t_(text) {
        // Starting at 3 rather than cutting the mark off keeps the spans as offsets into the full
        // text, which raisedText relies on when it replaces them in a copy of that text.
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    }

    // Byte offsets into the text, with end one past the last byte. For a string token both quotes
    // are included.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    void skipSpace() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }
    bool at(char c) {
        skipSpace();
        return i_ < t_.size() && t_[i_] == c;
    }
    // Consumes the character only when it is next after white space; on a miss only the white
    // space is gone, so another alternative can still be tried.
    bool take(char c) {
        if (!at(c)) return false;
        ++i_;
        return true;
    }
    // A string token; its decoded text in `value`.
    bool string(Span& span, std::string& value) {
        skipSpace();
        if (i_ >= t_.size() || t_[i_] != '"') return false;
        span.begin = i_++;
        while (i_ < t_.size() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
        // An escape moves two bytes, so that \" does not end the string. A backslash as the last
        // byte takes i_ past the end, hence >= and not ==.
        if (i_ >= t_.size()) return false;
        span.end = ++i_;
        try {
            value = nlohmann::json::parse(t_.substr(span.begin, span.end - span.begin)).get<std::string>();
        } catch (...) {
            return false;
        }
        return true;
    }
    // Any value, skipped.
    bool skipValue() {
        skipSpace();
        if (i_ >= t_.size()) return false;
        if (t_[i_] == '"') {
            Span s;
            std::string v;
            return string(s, v);
        }
        if (t_[i_] == '{' || t_[i_] == '[') {
            const char close = t_[i_] == '{' ? '}' : ']';
            const bool object = t_[i_] == '{';
            ++i_;
            // The empty object or array has to be settled here, because the loop below expects at
            // least one value.
            if (take(close)) return true;
            do {
                if (object) {
                    Span s;
                    std::string key;
                    if (!string(s, key) || !take(':')) return false;
                }
                if (!skipValue()) return false;
            } while (take(','));
            return take(close);
        }
        while (i_ < t_.size() && std::string_view(",}] \t\r\n").find(t_[i_]) == std::string_view::npos) ++i_;
        // Numbers, true, false and null are only scanned up to the next delimiter, not checked.
        // raisedText has had the whole text parsed before it walks it.
        return true;
    }
    // Walks the members of the object that begins here; `member` is called
    // with each key and must consume its value.
    template <class F>
    bool object(F member) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            Span keySpan;
            std::string key;
            if (!string(keySpan, key) || !take(':')) return false;
            // A false from the callback stops the whole walk. A callback that returned true
            // without consuming the value would leave the reader before it, and the search for a
            // comma or brace would fail.
            if (!member(key)) return false;
        } while (take(','));
        return take('}');
    }

private:
    // Only a view, so the text must outlive the reader.
    std::string_view t_;
    std::size_t i_ = 0;
};

// One of the operators a comparator may be written apart from.
bool isLoneOperator(std::string_view token) {
    return token == "<=" || token == ">=" || token == "<" || token == ">" || token == "=" || token == "~" ||
           token == "^";
}

// One comparator, read from left to right without going back: an operator,
// "=", "v", one to three parts (a number, "*", "x" or "X") joined by dots, a
// prerelease after "-" and build metadata after "+".
bool isComparator(std::string_view t) {
    std::size_t i = 0;
    // "~>" has to come before "~": with "~" taken first, the ">" of "~>1.2" would be left where a
    // number is expected and the comparator refused.
    for (std::string_view op : {"<=", ">=", "~>", "<", ">", "=", "~", "^"}) {
        if (t.substr(0, op.size()) == op) {
            i = op.size();
            break;
        }
    }
    if (i < t.size() && t[i] == '=') ++i;
    if (i < t.size() && t[i] == 'v') ++i;
    const auto digit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            // Fewer than three parts are enough, as in "1.2". After three parts the loop ends, so
            // the second-last dot of "1.2.3.4.5" stays unread and the final length check refuses
            // it.
            if (i >= t.size() || t[i] != '.') break;
            ++i;
        }
        if (i < t.size() && (t[i] == '*' || t[i] == 'x' || t[i] == 'X')) {
            ++i;
        } else if (digit(i)) {
            while (digit(i)) ++i;
        } else {
            // Reached when a part is missing: in "1." the dot was consumed and nothing follows it.
            return false;
        }
    }
    const auto identifierCharacter = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
               c == '-';
    };
    // Takes the longest run of identifier characters and fails on an empty one. Dots and hyphens
    // belong to the run, so "rc-1" is read in one go, while "+" ends it and leaves the build
    // metadata to the next step.
    const auto identifiers = [&] {
        const std::size_t from = i;
        while (i < t.size() && identifierCharacter(t[i])) ++i;
        return i > from;
    };
    // The comma operator steps past the sign before the run is read, so "1.0.0-" fails on an empty
    // run.
    if (i < t.size() && t[i] == '-' && (++i, !identifiers())) return false;
    if (i < t.size() && t[i] == '+' && (++i, !identifiers())) return false;
    // Anything left over refuses the token: "1x" stops after the 1.
    return i == t.size();
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::string& PackageManifest::templateData() {
    static const std::string data =
        "{\n"
        "  \"name\": \"pelorin-project\",\n"
        "  \"version\": \"1.0.0\",\n"
        "  \"description\": \"Pelorin created this starter package.json file. You should customize it "
        "appropriately. (If you intend to publish this project on npm, add an entry in the 'repository' field "
        "and remove the 'private' attribute, below.)\",\n"
        "  \"scripts\": {},\n"
        "  \"author\": \"\",\n"
        "  \"license\": \"UNLICENSED\",\n"
        "  \"repository\": {},\n"
        "  \"private\": true\n"
        "}";
    return data;
}

PackageManifest::Creation PackageManifest::createPackageJSONFileIfNeeded(const std::string& folder) {
    const fs::path file = fs::path(folder) / "package.json";
    std::error_code ec;
    if (fs::exists(file, ec)) return {true, false};
    std::string error;
    // An existing folder is no error but makes the return value false, so ec is tested instead.
    // The call sets ec anew, whatever the look at the file left in it.
    fs::create_directories(folder, ec);
    if (ec) {
        error = ec.message();
    } else {
        AtomicFile::Options options;
        if (AtomicFile::write(file, templateData(), options, &error)) return {true, true};
    }
    diagnostic("error writing packageJSON template data to '" + fileURL(file.string()) + "': " + error);
    return {false, false};
}

// Splits the text at "||" and each alternative at blanks, then checks the tokens one by one with
// isComparator. One bad or empty alternative refuses the whole range.
bool PackageManifest::isSemVerRange(std::string_view range) {
    const std::size_t first = range.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const std::string_view text = range.substr(first, range.find_last_not_of(" \t") - first + 1);
    std::size_t start = 0;
    // Equality is let through on purpose: in "1 ||" the bar is at 2, start becomes 4, which is the
    // size, and the empty alternative found there is refused.
    while (start <= text.size()) {
        const std::size_t bar = text.find("||", start);
        const std::string_view part =
            text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        std::vector<std::string_view> tokens;
        std::size_t p = 0;
        while (p < part.size()) {
            while (p < part.size() && (part[p] == ' ' || part[p] == '\t')) ++p;
            std::size_t e = p;
            while (e < part.size() && part[e] != ' ' && part[e] != '\t') ++e;
            if (e > p) tokens.push_back(part.substr(p, e - p));
            p = e;
        }
        if (tokens.empty()) return false;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            // Only a hyphen with a token on both sides is passed over. In "- 1" or "1 -" it goes
            // on to isComparator, which refuses it.
            if (tokens[k] == "-" && k > 0 && k + 1 < tokens.size()) continue;  // a hyphen range
            // An operator written apart from its version (">= 1.2") joins it.
            if (isLoneOperator(tokens[k]) && k + 1 < tokens.size()) {
                if (!isComparator(std::string(tokens[k]) + std::string(tokens[k + 1]))) return false;
                ++k;
                continue;
            }
            if (!isComparator(tokens[k])) return false;
        }
        if (bar == std::string_view::npos) break;
        start = bar + 2;
    }
    return true;
}

std::optional<std::string> PackageManifest::raisedText(std::string_view text,
                                                       const std::vector<PackageUpdateInfo>& breakingUpdates) {
    // With exceptions turned off, bad JSON gives a discarded value instead of a throw.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    std::map<std::string, std::string> latest;
    // When a package is named twice, the first entry's latest version is used.
    for (const PackageUpdateInfo& u : breakingUpdates)
        if (!latest.count(u.name)) latest[u.name] = u.latestVersion;

    struct Edit {
        SpanReader::Span span;
        std::string replacement;
    };
    std::vector<Edit> edits;
    SpanReader reader(text);
    const std::set<std::string> lists(std::begin(kLists), std::end(kLists));
    bool ok = reader.object([&](const std::string& key) {
        if (!lists.count(key) || !reader.at('{')) return reader.skipValue();
        return reader.object([&](const std::string& name) {
            auto found = latest.find(name);
            if (found == latest.end() || !reader.at('"')) return reader.skipValue();
            SpanReader::Span span;
            std::string range;
            if (!reader.string(span, range)) return false;
            // "*" already admits the latest version. The span covers the quotes and dump() writes
            // new ones, so "~2.1.0" with latest 4.0.0 becomes "^4.0.0" as a complete JSON string.
            if (range != "*" && isSemVerRange(range))
                edits.push_back({span, nlohmann::json("^" + found->second).dump()});
            return true;
        });
    });
    if (!ok) return std::nullopt;
    std::string out(text);
    // Edits were collected in text order and are applied from the last to the first, so the
    // offsets still to be used stay right. Going forward, turning "~1" into "^3.0.1" would shift
    // all later spans by 4 bytes.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        out.replace(it->span.begin, it->span.end - it->span.begin, it->replacement);
    return out;
}

bool PackageManifest::raiseSemVerLimitsIfNeeded(const std::vector<PackageUpdateInfo>& updates,
                                                const std::string& folder) {
    std::vector<PackageUpdateInfo> breaking;
    for (const PackageUpdateInfo& u : updates)
        if (u.updateType == PackageUpdateType::breaking) breaking.push_back(u);
    // Decided before the file is read, so without a breaking update a missing package.json is no
    // failure.
    if (breaking.empty()) return true;
    const fs::path file = fs::path(folder) / "package.json";
    std::optional<std::string> text = AtomicFile::read(file);
    std::optional<std::string> raised = text ? raisedText(*text, breaking) : std::nullopt;
    if (!raised) {
        diagnostic("Unable to read package.json file in " + fileURL(folder) +
                   " while attempting to adjust SemVer limits.");
        return false;
    }
    // No range changed, so the file is not written and keeps its modification time.
    if (*raised == *text) return true;
    std::string error;
    if (!AtomicFile::write(file, *raised, &error)) {
        diagnostic("error writing new package.json data to disk while upgrading semVer limits: " + error);
        return false;
    }
    return true;
}

std::int64_t PackageManifest::memberCount(std::string_view manifestText, const char* list) {
    nlohmann::json parsed = nlohmann::json::parse(manifestText, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return 0;
    auto it = parsed.find(list);
    if (it == parsed.end() || !it->is_object()) return 0;
    // Counted after parsing, so a name that occurs twice in the list counts once.
    return static_cast<std::int64_t>(it->size());
}

PackageManifest::Facts PackageManifest::facts(std::string_view manifestText) {
    Facts facts;
    const nlohmann::json parsed = nlohmann::json::parse(manifestText, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return facts;
    auto trimmedText = [](const std::string& text) -> std::optional<std::string> {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::nullopt;
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    };
    // Gives nothing for a missing, non-string or blank value alike, which lets the callers below
    // fall through to the next form.
    auto text = [&](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        if (!object.is_object()) return std::nullopt;
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return trimmedText(it->get<std::string>());
    };
    facts.description = text(parsed, "description");

    if (auto license = text(parsed, "license")) {
        facts.license = license;
    } else if (auto object = parsed.find("license"); object != parsed.end() && object->is_object()) {
        facts.license = text(*object, "type");
    } else if (auto list = parsed.find("licenses"); list != parsed.end() && list->is_array()) {
        std::string joined;
        for (const nlohmann::json& entry : *list)
            if (auto type = entry.is_string() ? trimmedText(entry.get<std::string>()) : text(entry, "type"))
                joined += (joined.empty() ? "" : " OR ") + *type;
        if (!joined.empty()) facts.license = joined;
    }

    if (auto author = text(parsed, "author")) {
        // "Name <mail> (address)": the name is what comes before either part.
        facts.author = trimmedText(author->substr(0, author->find_first_of("<(")));
        // "<only@mail>" is cut at position 0 and leaves nothing, so the full text serves as the
        // name.
        if (!facts.author) facts.author = author;
    } else if (auto object = parsed.find("author"); object != parsed.end()) {
        facts.author = text(*object, "name");
    }
    return facts;
}

}  // namespace pelorin
