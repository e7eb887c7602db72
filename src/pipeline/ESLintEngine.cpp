/*
 * Turns a JavaScript file into an ESLint run under Node, and the JSON it prints into a syntax
 * report. makePlan reads the live model once and packs what the run needs into an
 * ESLintRunRequest, which lint works from later. With ES6 imports the reachable files are passed
 * by path and results are matched by path. Otherwise the chain is joined into one text for
 * standard input, and line counts lead each issue back to its file. Both ways end in summarize,
 * which sets the counts and the message.
 */
#include "pipeline/ESLintEngine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"
#include "pipeline/ToolRunner.h"
#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A sum can overflow only when both numbers have the same sign, so the sign of b tells which end
// was passed: kMax + 1 stays kMax.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMax : kMin;
    return sum;
}

// A difference can overflow only when the signs differ. Taking away a negative number goes up, so
// b < 0 gives kMax; kMin - 1 stays kMin.
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? kMax : kMin;
    return difference;
}

// A JSON number as a whole number, clamped into range; nothing for anything
// else. Fractions are cut towards zero.
std::optional<std::int64_t> wholeNumber(const json& value) {
    // Unsigned first: nlohmann counts an unsigned number as an integer too.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // Compared as unsigned, because a cast of a larger number would come out negative.
        return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN is the one value unequal to itself, and casting it to an integer is undefined.
        if (d != d) return std::nullopt;
        // The limit lies just below 2^63, about 9.223e18, so the cast below is in range. For
        // example, -2.7 becomes -2, and 1e19 becomes kMax.
        if (d >= 9.2e18) return kMax;
        if (d <= -9.2e18) return kMin;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A missing key and a value that is no number both give nothing, so the caller's value_or covers
// the two cases.
std::optional<std::int64_t> member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return wholeNumber(*it);
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Takes one line already split at "\n", so that character is not among the blanks; the "\r" of a
// Windows line end is. A line of blanks gives an empty string.
std::string trimmedHorizontally(const std::string& line) {
    const char* blanks = " \t\v\f\r";
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

std::string lowercased(std::string text) {
    // tolower is undefined for negative values, hence the cast. Bytes are changed in place, so the
    // length stays the same, which userDefinedGlobals relies on for its index.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isFolder(const std::string& path) {
    // With an error code, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

const ScriptTemplate& eslintTemplate() {
    // Built at the first call and shared from then on; the language makes this initialization
    // happen once even with several threads.
    static const ScriptTemplate script("eslintAPI", "js", "ESLint");
    return script;
}

// Which bits of the environments mask name which of ESLint's environments.
struct EnvironmentRow {
    std::int64_t bit;
    // Keys into the globals table; one bit can stand for several of them.
    std::vector<const char*> names;
};

const std::vector<EnvironmentRow>& environmentNames() {
    // A bit without a row, such as 0x10, adds nothing. A mask of 0x3 picks the first two rows and
    // so three names.
    static const std::vector<EnvironmentRow> rows = {
        {0x1, {"browser"}},        {0x2, {"node", "nodeBuiltin"}}, {0x4, {"commonjs"}},
        {0x8, {"shared-node-browser"}}, {0x20, {"worker"}},         {0x40, {"amd"}},
        {0x80, {"mocha"}},         {0x100, {"jasmine"}},           {0x200, {"jest"}},
        {0x400, {"phantomjs"}},    {0x800, {"protractor"}},        {0x1000, {"qunit"}},
        {0x2000, {"jquery"}},      {0x4000, {"prototypejs"}},      {0x8000, {"shelljs"}},
        {0x10000, {"meteor"}},     {0x20000, {"mongo"}},           {0x40000, {"applescript"}},
        {0x80000, {"nashorn"}},    {0x100000, {"serviceworker"}},  {0x200000, {"atomtest"}},
        {0x400000, {"embertest"}}, {0x800000, {"webextensions"}},  {0x1000000, {"greasemonkey"}},
    };
    return rows;
}

// Appended straight to ESLint's own text, hence the leading space.
const char* parserHint =
    " (This is where the parser gave up trying to understand your code. If you're using modern JavaScript syntax "
    "(ES2015+), make sure you've selected the correct value for \"ECMA Version\" in Project Settings > ESLint. "
    "That affects how the parser interprets your code.)";

void sortByPosition(std::vector<SyntaxCheckReport::Issue>& issues) {
    // The stable sort keeps ESLint's order for issues at the same position. An issue without a
    // line carries -99 and so comes before those with one.
    std::stable_sort(issues.begin(), issues.end(), [](const auto& a, const auto& b) {
        if (a.rawLine != b.rawLine) return a.rawLine < b.rawLine;
        return a.rawColumn < b.rawColumn;
    });
}

bool isArrayOfObjects(const json& value) {
    // An empty array passes, so "[]" counts as valid output. A text that failed to parse is no
    // array and does not.
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json& element) { return element.is_object(); });
}

}  // namespace

// ---------------------------------------------------------------- errors

ESLintSetupError ESLintSetupError::importChainUnavailable(const std::optional<std::string>& reason) {
    // A given reason replaces the general text below completely.
    if (reason) return ESLintSetupError(*reason);
    return ESLintSetupError(
        "An error occurred while assembling the chain of files to syntax-check, likely due to an infinite import "
        "loop between two or more files.");
}

ESLintSetupError ESLintSetupError::pathsMissing() {
    return ESLintSetupError("ESLint could not run because this file's path or its project's path was missing.");
}

// ---------------------------------------------------------------- set-up

std::optional<ESLintEngine::Globals> ESLintEngine::parseGlobals(const std::string& text) {
    // With exceptions switched off, malformed text gives a discarded value, which is no object and
    // so ends at the next check.
    const json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    Globals globals;
    // All or nothing: one entry of the wrong kind rejects the whole table. The expected shape is
    // {"browser": {"name": false}}, where true means writable.
    for (const auto& [environment, names] : parsed.items()) {
        if (!names.is_object()) return std::nullopt;
        // The subscript creates the entry, so an environment with no names is still in the table.
        auto& into = globals[environment];
        for (const auto& [name, writable] : names.items()) {
            if (!writable.is_boolean()) return std::nullopt;
            into[name] = writable.get<bool>();
        }
    }
    return globals;
}

ESLintEngine::ESLintEngine(ChainLookup chain) : chain_(std::move(chain)) {
    // An empty lookup gets the default here, so makeChainRequest can call chain_ without a check.
    if (!chain_) chain_ = [](LPFile* file) { return ImportGraphWalks::orderedFilesForConcatenation(file); };
    // The template's own load shows the alert naming ESLint when it is gone.
    const bool scriptPresent = eslintTemplate().isLoaded();
    const std::optional<std::string> text = AtomicFile::read(BundledTools::resourcePath("engines/eslint-globals.json"));
    std::optional<Globals> parsed = text ? parseGlobals(*text) : std::nullopt;
    // An unreadable file and one of the wrong shape are treated alike. With the script gone too,
    // its own alert is enough.
    if (parsed)
        globals_ = std::move(*parsed);
    else if (scriptPresent)
        BundledTools::showMissingComponentsError(BundledTools::missingComponentText("ESLint's globals file"));
}

// Takes a ready table, so it reads no resource and shows no alert.
ESLintEngine::ESLintEngine(Globals globals, ChainLookup chain)
    : globals_(std::move(globals)), chain_(std::move(chain)) {
    if (!chain_) chain_ = [](LPFile* file) { return ImportGraphWalks::orderedFilesForConcatenation(file); };
}

// ---------------------------------------------------------------- options

json ESLintEngine::ecmaVersion(std::optional<std::int64_t> stored) {
    // Unset means 5 and 0 means "latest". Numbers outside the list fall back to 5, for example 4
    // and 18.
    const std::int64_t v = stored.value_or(5);
    if (v == 0) return "latest";
    if (v == 3 || v == 5 || (v >= 6 && v <= 17)) return v;
    return 5;
}

std::vector<std::string> ESLintEngine::ruleTexts(const LPProjectSettings& settings) {
    std::vector<std::string> texts;
    for (LPESLintRule* rule : settings.esLintRules()) {
        // A rule whose active flag is unset counts as inactive.
        if (!rule || !rule->active().value_or(false) || !rule->ruleName()) continue;
        const auto options = rule->optionString();
        // Options that are switched on but empty use the short form below, since "[2, ]" would
        // hold an empty element.
        if (rule->hasOptions().value_or(false) && options && !options->empty()) {
            std::string text = *options;
            // The option "single" in double quotes for the rule quotes gives quotes: [2,
            // 'single']. The 2 is ESLint's severity for an error.
            std::replace(text.begin(), text.end(), '"', '\'');
            texts.push_back(*rule->ruleName() + ": [2, " + text + "]");
        } else {
            texts.push_back(*rule->ruleName() + ": 2");
        }
    }
    return texts;
}

std::vector<std::string> ESLintEngine::environmentGlobals(const LPProjectSettings& settings) const {
    std::vector<std::string> entries;
    const std::int64_t mask = settings.esLintEnvironmentsMask().value_or(0);
    if (mask == 0) return entries;
    for (const EnvironmentRow& row : environmentNames()) {
        if (!(mask & row.bit)) continue;
        for (const char* name : row.names) {
            const auto found = globals_.find(name);
            // The table comes from a file and may lack an environment that has a bit; that one
            // adds no names.
            if (found == globals_.end()) continue;
            // Writable names get ":true" and read-only ones stay bare, the same form
            // userDefinedGlobals produces, so options can read both in one loop.
            for (const auto& [global, writable] : found->second) entries.push_back(writable ? global + ":true" : global);
        }
    }
    return entries;
}

std::string ESLintEngine::userDefinedGlobals(const std::optional<std::string>& stored) {
    if (!stored || stored->empty()) return {};
    std::string text = trimmed(*stored);
    // Only used for matching, so that ":Write" is found too while the names keep their case; index
    // i fits both strings.
    const std::string lower = lowercased(text);
    std::string replaced;
    for (std::size_t i = 0; i < text.size();) {
        // Near the end fewer than six characters are left; the comparison is then simply unequal.
        // "foo:write, bar," becomes "foo:true, bar".
        if (lower.compare(i, 6, ":write") == 0) {
            replaced += ":true";
            i += 6;
        } else {
            replaced += text[i++];
        }
    }
    // Drops one closing comma. A text that is just "," stays, and the splitting in options finds
    // no name in it.
    if (replaced.size() > 1 && replaced.back() == ',') replaced.pop_back();
    return replaced;
}

json ESLintEngine::options(const LPProjectSettings& settings, bool treatingAsModule) const {
    // Type 2 sends null in place of an options object, so none of the project's settings below
    // reach the script.
    if (settings.esLintConfigFileHandlingType().value_or(0) == 2) return nullptr;
    json o;
    const std::int64_t sourceType = settings.esLintSourceType().value_or(0);
    // Type 0 follows the way the file is run, 1 forces a module, and other values mean a script
    // even when imports are followed.
    const bool module = sourceType == 1 || (sourceType == 0 && treatingAsModule);
    o["sourceType"] = module ? "module" : "script";
    o["ecmaVersion"] = ecmaVersion(settings.esLintECMAVersion());
    o["rules"] = ruleTexts(settings);

    // Environments first, the user's own names after them: a name given
    // twice takes its last meaning.
    std::vector<std::string> entries = environmentGlobals(settings);
    const std::string user = userDefinedGlobals(settings.jsCheckerReservedNamesString());
    // Pieces between commas are trimmed and empty ones dropped, so "a, ,b" gives a and b. The last
    // piece has no comma after it and ends the loop.
    for (std::size_t start = 0; !user.empty() && start <= user.size();) {
        const std::size_t comma = user.find(',', start);
        std::string piece = trimmed(user.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) entries.push_back(std::move(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Starts as an object so that it is written as {} and not as null when there are no names.
    json globals = json::object();
    for (const std::string& entry : entries) {
        // "foo:true" makes foo writable, and "bar" is read-only. The length check keeps a bare
        // ":true" from becoming an empty name.
        const bool writable = entry.size() > 5 && entry.ends_with(":true");
        globals[writable ? entry.substr(0, entry.size() - 5) : entry] = writable ? "writable" : "readonly";
    }
    o["globals"] = std::move(globals);
    return o;
}

std::string ESLintEngine::nodePath(const std::optional<std::string>& existing, const std::string& inputPath,
                                   const std::string& projectRootPath) {
    // Node searches from left to right: the inherited paths, the folder beside the file, then the
    // project's. For "/x", "/p/js/a.js" and "/p" the result is
    // "/x:/p/js/node_modules:/p/node_modules".
    std::string value;
    if (existing && !existing->empty()) value = *existing + ":";
    value += (fs::path(inputPath).parent_path() / "node_modules").string();
    value += ":" + (fs::path(projectRootPath) / "node_modules").string();
    return value;
}

// ---------------------------------------------------------------- requests

ESLintRunRequest ESLintEngine::baseRequest(LPFileJS& file, const BuildTaskGroup& group, bool treatingAsModule,
                                           json parameters) const {
    LPProject* project = file.parentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    const auto input = file.inputFullPath();
    // The project or its root folder may be missing, which leaves settings or root empty; those
    // cases share one error. The root must also not be an empty string, since it becomes the
    // working directory.
    if (!settings || !root || root->empty() || !input) throw ESLintSetupError::pathsMissing();

    // The caller has already set "stdin" and "files"; the entries the two modes share are added
    // here.
    parameters["eslintPackagePath"] = (fs::path(BundledTools::nodeModulesFolderPath()) / "eslint").string();
    parameters["levnPackagePath"] = (fs::path(BundledTools::nodeModulesFolderPath()) / "levn").string();
    parameters["options"] = options(*settings, treatingAsModule);

    ESLintRunRequest request;
    request.nodeExecutablePath = BundledTools::nodeExecutablePath();
    // Node reads its own flags before the script's arguments, so this one has to stand first.
    request.arguments = {"--input-type=commonjs"};
    try {
        const std::vector<std::string> node = eslintTemplate().nodeArguments(parameters.dump());
        request.arguments.insert(request.arguments.end(), node.begin(), node.end());
    } catch (const ScriptTemplate::Missing& missing) {
        throw ESLintSetupError(missing.what());
    }
    request.workingDirectory = *root;
    request.environment = group.launchEnvironment();
    const auto existing = request.environment.find("NODE_PATH");
    // The right side of an assignment is evaluated first, so the old value is read before the
    // subscript can add the key.
    request.environment["NODE_PATH"] =
        nodePath(existing == request.environment.end() ? std::nullopt : std::optional<std::string>(existing->second),
                 *input, *root);
    return request;
}

ESLintRunRequest ESLintEngine::makeModuleRequest(LPFileJS& file, const BuildTaskGroup& group) const {
    const auto input = file.inputFullPath();
    if (!input) throw ESLintSetupError::pathsMissing();
    std::vector<ESLintTarget> targets{{*input, true}};
    // The file itself counts as seen, so a loop of imports leading back to it does not list it
    // twice.
    std::set<std::string> seen{*input};

    // Depth first through the imports, each link once (so loops are cut),
    // with a stack of its own: a chain of any length cannot exhaust the
    // thread's.
    std::set<LPImportLink*> walked;
    struct Frame {
        std::vector<LPImportLink*> links;
        // Where to go on in `links` once the imports of the link before have been walked.
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    frames.push_back({file.imports().toVector(), 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.links.size()) {
            frames.pop_back();
            continue;
        }
        // The index moves on before a new frame is pushed; otherwise the walk would come back to
        // the same link.
        LPImportLink* link = frame.links[frame.next++];
        if (!link || !walked.insert(link).second) continue;
        LPFile* linked = link->linkedFile();
        // An unset flag means follow. A link that is not followed, or leads to something other
        // than JavaScript, also cuts off what lies behind it, unless another link reaches it.
        if (link->followForSyntaxChecking().value_or(true) && linked &&
            linked->fileType().value_or(LPFileTypeNone) == LPFileTypeJavaScript) {
            // Several links can lead to one path, which is listed once. A file without a path is
            // not listed, yet its imports are still walked.
            if (const auto path = linked->inputFullPath(); path && seen.insert(*path).second)
                targets.push_back({*path, true});
            // push_back may move the frames, so the reference `frame` must not be used after this
            // line.
            if (!linked->imports().empty()) frames.push_back({linked->imports().toVector(), 0});
        }
    }

    json parameters;
    parameters["stdin"] = false;
    json paths = json::array();
    for (const ESLintTarget& target : targets) paths.push_back(target.path);
    parameters["files"] = std::move(paths);
    ESLintRunRequest request = baseRequest(file, group, true, std::move(parameters));
    request.mode = ESLintRunRequest::Mode::separateModules;
    // Moved only now, after the paths were copied from it. lint builds its list of files from
    // these targets.
    request.targets = std::move(targets);
    return request;
}

ESLintRunRequest ESLintEngine::makeChainRequest(LPFileJS& file, const BuildTaskGroup& group) const {
    std::vector<ConcatenationLink> chain;
    try {
        chain = chain_(&file);
    } catch (const std::exception& error) {
        // The lookup's own message is shown, in place of the general text about import loops.
        throw ESLintSetupError::importChainUnavailable(std::string(error.what()));
    }
    std::vector<ESLintTarget> targets;
    // Links without a file or path are skipped. The flag travels with the path, because a file can
    // be needed for its code while its issues stay uncounted.
    for (const ConcatenationLink& link : chain)
        if (const auto path = link.file ? link.file->inputFullPath() : std::nullopt)
            targets.push_back({*path, link.shouldPresentSyntaxErrors});

    json parameters;
    // No paths are passed: lint joins the files when the plan runs and sends the text through
    // standard input.
    parameters["stdin"] = true;
    parameters["files"] = json::array();
    ESLintRunRequest request = baseRequest(file, group, false, std::move(parameters));
    request.mode = ESLintRunRequest::Mode::concatenatedChain;
    request.targets = std::move(targets);
    return request;
}

EngineStepPlan ESLintEngine::makePlan(LPFileJS& file, bool usesES6Imports,
                                      const BuildTaskGroup& group) const {
    ESLintRunRequest request;
    // Both the chain and the module request can throw here. The error's text becomes a failed
    // plan, so the caller needs no handler for it.
    try {
        request = usesES6Imports ? makeModuleRequest(file, group) : makeChainRequest(file, group);
    } catch (const std::exception& error) {
        return EngineStepPlan::failure(std::string(error.what()));
    }
    // The file and the group are not captured, just the finished request. lint takes it by value,
    // so its coroutine keeps its own copy.
    return EngineStepPlan::runInProcess([request = std::move(request)] { return lint(request); });
}

// ---------------------------------------------------------------- running

EngineOutcome ESLintEngine::outcomeFor(ESLintRunRequest::Mode mode, const std::string& standardOutput,
                                       const std::string& standardError,
                                       std::vector<SyntaxCheckReport::File> files,
                                       std::vector<std::string> messages) {
    // The output's shape decides whether ESLint ran; the exit status is not looked at. The result
    // type stays none, as the verdict is in the syntax report.
    EngineOutcome outcome;
    outcome.resultType = LPCompilerResultType::none;
    const json parsed = json::parse(standardOutput, nullptr, false);
    if (isArrayOfObjects(parsed)) {
        outcome.messages = std::move(messages);
        outcome.syntaxReport = mode == ESLintRunRequest::Mode::separateModules
                                   ? reportFromModuleResults(parsed, std::move(files))
                                   : reportFromChainResults(parsed, std::move(files));
        return outcome;
    }
    const std::optional<std::string> error = ToolRunner::trimmedString(standardError);
    // Added after earlier messages, so a warning about uncountable lines is not lost when ESLint
    // fails.
    messages.push_back(error ? "ESLint failed to run with this error: " + *error
                             : "ESLint failed to run due to an unknown error. This can be caused by invalid option "
                               "parameters on rules or a malformed JS file.");
    outcome.messages = std::move(messages);
    SyntaxCheckReport report;
    report.resultType = LPCompilerResultType::error;
    outcome.syntaxReport = std::move(report);
    return outcome;
}

Task<EngineOutcome> ESLintEngine::lint(ESLintRunRequest request) {
    std::vector<SyntaxCheckReport::File> files;
    std::optional<std::string> standardInput;
    std::vector<std::string> messages;
    if (request.mode == ESLintRunRequest::Mode::separateModules) {
        // The line count is left at 0, since results for separate files need no shift of lines.
        for (const ESLintTarget& target : request.targets) files.push_back({target.path, target.shouldPresentErrors, 0, {}});
    } else {
        // Reading and joining the files can take time, so it is done on the worker pool. The
        // lambda has its own copy of the targets.
        auto joining = runOn(WorkerPool::shared(), [targets = request.targets] { return concatenate(targets); });
        std::optional<Concatenation> joined = co_await joining;
        // One unreadable file ends the check before Node is started, because the lines of the
        // joined text would no longer fit the chain.
        if (!joined) {
            EngineOutcome outcome;
            outcome.resultType = LPCompilerResultType::none;
            SyntaxCheckReport report;
            report.resultType = LPCompilerResultType::error;
            report.message = combineFailedMessage;
            outcome.syntaxReport = std::move(report);
            co_return outcome;
        }
        standardInput = std::move(joined->data);
        files = std::move(joined->files);
        // An uncountable file does not stop the run; the user is warned instead.
        if (joined->hadUncountableFile) messages.push_back(uncountableLinesWarning);
    }

    ToolRunner::Request run;
    run.executablePath = request.nodeExecutablePath;
    run.arguments = request.arguments;
    // Left unset when the project folder is not there.
    if (isFolder(request.workingDirectory)) run.workingDirectory = request.workingDirectory;
    run.environment = request.environment;
    // Holds nothing when the files are passed by path.
    run.standardInput = std::move(standardInput);
    // The report is read as JSON: it is kept whole, or the run fails.
    run.standardOutputUse = ToolRunner::StandardOutputUse::product;
    ToolRunner::Result result;
    std::optional<std::string> launchError;
    try {
        Task<ToolRunner::Result> running = ToolRunner::run(std::move(run));
        result = co_await running;
    } catch (const std::exception& error) {
        launchError = ToolRunner::failureMessage(error, "ESLint failed to launch. ");
    }
    // A failed run gives an error outcome without a syntax report. When Node ran but printed no
    // usable JSON, outcomeFor puts the error into the report instead.
    if (launchError) {
        messages.push_back(*launchError);
        EngineOutcome outcome;
        outcome.resultType = LPCompilerResultType::error;
        outcome.messages = std::move(messages);
        co_return outcome;
    }
    co_return outcomeFor(request.mode, result.standardOutput, result.standardError, std::move(files),
                         std::move(messages));
}

// ---------------------------------------------------------------- output

std::optional<ESLintEngine::Concatenation> ESLintEngine::concatenate(
    const std::vector<ESLintTarget>& targets) {
    Concatenation out;
    for (const ESLintTarget& target : targets) {
        // Set by countLinesInFile and used below to choose the separator.
        bool endsWithLineBreak = false;
        const std::int64_t lines = countLinesInFile(target.path, &endsWithLineBreak);
        if (lines == kLineCountNotFound) out.hadUncountableFile = true;
        const std::optional<std::string> bytes = AtomicFile::read(target.path);
        if (!bytes) {
            std::printf("EngineESLINT was unable to combine files for syntax checking because this file does not "
                        "exist or could not be read: %s\n",
                        target.path.c_str());
            return std::nullopt;
        }
        out.data += *bytes;
        // Either way exactly one empty line follows the file: "a\n" gets one break and "a" gets
        // two. The line mapping counts on it, and a comment on the last line cannot swallow the
        // next file's code.
        out.data += endsWithLineBreak ? "\n" : "\n\n";
        // Pushed in the order of the text, which reportFromChainResults needs to find the file of
        // a line.
        out.files.push_back({target.path, target.shouldPresentErrors, lines, {}});
    }
    return out;
}

std::vector<SyntaxCheckReport::Issue> ESLintEngine::parseIssues(const json& result) {
    std::vector<SyntaxCheckReport::Issue> issues;
    if (!result.is_object()) return issues;
    std::vector<std::string> lines;
    // Without a source text `lines` stays empty, and the issues are reported without evidence.
    if (const auto source = result.find("source"); source != result.end() && source->is_string()) {
        const std::string& text = source->get_ref<const std::string&>();
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\n', start);
            // A text that ends in a line break gives a last empty line, and an empty text gives
            // one empty line.
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    const auto messages = result.find("messages");
    // One element that is not an object drops the messages of this whole result.
    if (messages == result.end() || !isArrayOfObjects(*messages)) return issues;

    for (const json& message : *messages) {
        const auto text = message.find("message");
        // An issue with no text has nothing to show and is skipped.
        if (text == message.end() || !text->is_string() || text->get_ref<const std::string&>().empty()) continue;
        SyntaxCheckReport::Issue issue;
        const std::int64_t line = member(message, "line").value_or(-99);
        const std::int64_t column = member(message, "column").value_or(-1);
        std::int64_t adjustedColumn = column;
        std::string evidence;
        if (line >= 1 && static_cast<std::uint64_t>(line - 1) < lines.size()) {
            const std::string& sourceLine = lines[static_cast<std::size_t>(line - 1)];
            std::int64_t leading = 0;
            while (static_cast<std::size_t>(leading) < sourceLine.size() &&
                   isWhiteSpace(sourceLine[static_cast<std::size_t>(leading)]))
                ++leading;
            // The evidence loses its leading blanks, so the column moves with it: column 5 after
            // four blanks becomes 1.
            if (column >= 0) adjustedColumn = column - leading;
            evidence = trimmedHorizontally(sourceLine);
        }
        issue.rawColumn = column;
        issue.adjustedColumn = adjustedColumn;
        // Also true for a source line of nothing but blanks. A column would point into the
        // replacement text, so both are cleared.
        if (evidence.empty()) {
            issue.rawColumn = -1;
            issue.adjustedColumn = -1;
            evidence = noEvidence;
        }
        issue.evidence = std::move(evidence);
        issue.reason = text->get<std::string>();
        // The case is ignored, and the hint is added to the text the user sees.
        if (lowercased(issue.reason).find("parsing error:") != std::string::npos) issue.reason += parserHint;
        issue.rawLine = line;
        // Correct as it stands for separate files; reportFromChainResults replaces it for a joined
        // text.
        issue.adjustedLine = line;
        // ESLint gives null as the rule of a parser error, which leaves the name unset.
        if (const auto rule = message.find("ruleId"); rule != message.end() && rule->is_string())
            issue.ruleName = rule->get<std::string>();
        issues.push_back(std::move(issue));
    }
    return issues;
}

SyntaxCheckReport ESLintEngine::summarize(std::vector<SyntaxCheckReport::File> files) {
    std::int64_t count = 0;
    // Files whose errors are not to be shown keep their issues in the report but do not count, so
    // the result can be success while such issues exist.
    for (const auto& file : files)
        if (file.shouldPresentErrors) count = saturatingAdd(count, static_cast<std::int64_t>(file.issues.size()));
    SyntaxCheckReport report;
    report.files = std::move(files);
    report.reportedIssueCount = count;
    if (count == 0) {
        report.resultType = LPCompilerResultType::success;
        report.message = noIssuesMessage;
    } else {
        // Found issues give a warning whatever severity ESLint assigned; the error type is kept
        // for runs that failed.
        report.resultType = LPCompilerResultType::warning;
        report.message = count == 1 ? std::string("ESLint found 1 issue:")
                                    : "ESLint found " + std::to_string(count) + " issues:";
    }
    return report;
}

SyntaxCheckReport ESLintEngine::reportFromChainResults(const json& results,
                                                       std::vector<SyntaxCheckReport::File> files) {
    // The joined text is one input, so just the first result is read.
    if (!results.is_array() || results.empty()) return summarize(std::move(files));
    std::vector<SyntaxCheckReport::Issue> issues = parseIssues(results.front());
    // The loop below only moves forward through the files, so the issues must come in order of
    // their lines.
    sortByPosition(issues);
    // Without a file, linesOf(0) would read past the end.
    if (files.empty()) return summarize(std::move(files));

    // Files occupy their lines and one separator line each; an uncountable
    // file's count is the largest number, so the sums saturate instead of
    // wrapping and everything after it stays with it.
    std::size_t j = 0;
    // The number of lines in the joined text ahead of file j, separators included.
    std::int64_t before = 0;
    // A negative count is taken as zero, so `before` cannot go backwards.
    const auto linesOf = [&](std::size_t i) { return std::max<std::int64_t>(files[i].numberOfLines, 0); };
    for (SyntaxCheckReport::Issue& issue : issues) {
        const std::int64_t L = issue.rawLine;
        while (saturatingAdd(before, linesOf(j)) < L && j + 1 < files.size()) {
            before = saturatingAdd(saturatingAdd(before, linesOf(j)), 1);
            ++j;
        }
        // A line after the end of the last file is set to that file's last line. An issue without
        // a line comes first, while `before` is 0, and so keeps its -99.
        if (saturatingAdd(before, linesOf(j)) >= L)
            issue.adjustedLine = saturatingSubtract(L, before);
        else
            issue.adjustedLine = linesOf(j);
        files[j].issues.push_back(std::move(issue));
    }
    return summarize(std::move(files));
}

SyntaxCheckReport ESLintEngine::reportFromModuleResults(const json& results,
                                                        std::vector<SyntaxCheckReport::File> files) {
    // Results without a usable path are skipped, and a file that no result names is reported with
    // no issues.
    if (results.is_array()) {
        for (const json& result : results) {
            if (!result.is_object()) continue;
            const auto path = result.find("filePath");
            if (path == result.end() || !path->is_string()) continue;
            for (SyntaxCheckReport::File& file : files) {
                // The paths must match character for character; a result for a path not in the
                // list is dropped.
                if (file.path != path->get_ref<const std::string&>()) continue;
                std::vector<SyntaxCheckReport::Issue> issues = parseIssues(result);
                sortByPosition(issues);
                // Replaces the list, so if a path came up twice the later result would stand.
                file.issues = std::move(issues);
            }
        }
    }
    return summarize(std::move(files));
}

EngineStepPlan ESLintEngine::makePlan(const StepContext& context) const {
    // The choice between the two modes comes from the settings snapshot, while the file and the
    // group are the live ones.
    return makePlan(context.fileAs<LPFileJS>(), context.snapshot.settings.hasES6Imports, context.liveGroup());
}

}  // namespace pelorin
