/*
 * Runs the bundled browserslist command line tool on a query and turns its JSON answer into
 * display rows and usage shares. run() builds the arguments, starts Node and returns at once; when
 * the process ends, parse() makes a Result from its exit status and output, and that Result is
 * posted to the main loop. parse() names each row with displayName() and groups it with
 * isMobile(). The same country code goes into the arguments and into parse(), which uses it as the
 * key of the local share, so the two must agree.
 */
#include "ui/settings/browsers/BrowserCoverage.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "pipeline/BundledTools.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/Process.h"
#include "platform/Value.h"

namespace pelorin {

namespace {

// Several raw names share one display name, as "ie" and "explorer" do. Keys match exactly, case
// included, so "IE" is not found and displayName() gives its unknown text.
const std::map<std::string, std::string>& names() {
    static const std::map<std::string, std::string> all = {
        {"android", "Android WebView"},
        {"baidu", "Baidu"},
        {"blackberry", "Blackberry"},
        {"bb", "Blackberry"},
        {"chrome", "Google Chrome"},
        {"chromeandroid", "Chrome for Android"},
        {"and_chr", "Chrome for Android"},
        {"edge", "Microsoft Edge"},
        {"electron", "Electron Framework"},
        {"explorer", "Internet Explorer"},
        {"ie", "Internet Explorer"},
        {"explorermobile", "Internet Explorer Mobile"},
        {"ie_mob", "Internet Explorer Mobile"},
        {"firefox", "Firefox"},
        {"ff", "Firefox"},
        {"firefoxandroid", "Firefox for Android"},
        {"and_ff", "Firefox for Android"},
        {"ios", "iOS Safari"},
        {"ios_saf", "iOS Safari"},
        {"kaios", "KaiOS Browser"},
        {"node", "Node.js"},
        {"opera", "Opera"},
        {"operamini", "Opera Mini"},
        {"op_mini", "Opera Mini"},
        {"operamobile", "Opera Mobile"},
        {"op_mob", "Opera Mobile"},
        {"qqandroid", "QQ for Android"},
        {"and_qq", "QQ for Android"},
        {"safari", "Safari"},
        {"samsung", "Samsung Internet"},
        {"ucandroid", "UC for Android"},
        {"and_uc", "UC for Android"},
    };
    return all;
}

// Rounds to one decimal: 93.46 becomes "93.5" and 7 becomes "7.0".
std::string formatted(double percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", percent);
    return text;
}

}  // namespace

std::string BrowserCoverage::displayName(const std::string& rawName) {
    auto found = names().find(rawName);
    return found == names().end() ? "[Unknown Browser]" : found->second;
}

bool BrowserCoverage::isMobile(const std::string& rawName) {
    static const std::set<std::string> mobile = {
        "android",     "blackberry",     "bb",     "chromeandroid", "and_chr",   "explorermobile",
        "ie_mob",      "firefoxandroid", "and_ff", "ios",           "ios_saf",   "operamini",
        "op_mini",     "qqandroid",      "and_qq", "samsung",       "ucandroid", "and_uc",
        "operamobile", "op_mob",         "kaios",
    };
    // A name outside the set, an unknown one included, counts as desktop.
    return mobile.count(rawName) > 0;
}

bool BrowserCoverage::takesDefiniteArticle(const std::string& countryCode) {
    static const std::set<std::string> codes = {"GM", "VA", "LA", "MH", "NL", "MP", "RU", "UM", "AX",
                                                "BS", "IO", "KY", "CF", "CC", "KM", "SD", "US", "CD",
                                                "CG", "CK", "DO", "FK", "FO", "TF", "AE", "VG", "VI"};
    return codes.count(countryCode) > 0;
}

std::string BrowserCoverage::countryFor(const std::optional<std::string>& localeRegion,
                                        const std::filesystem::path& regionsFolder) {
    // The region is used only if it has two characters and a data file of its own: "DE" needs
    // DE.js in the folder, while "419" falls back to US. With the error code overload a file
    // system error does not throw and also ends in US.
    if (localeRegion && localeRegion->size() == 2) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(regionsFolder / (*localeRegion + ".js"), ec))
            return *localeRegion;
    }
    return "US";
}

std::vector<std::string> BrowserCoverage::arguments(const std::string& cliPath,
                                                    const std::string& countryCode,
                                                    const std::string& query) {
    // For "DE" this asks for "--coverage=DE,global", the two keys parse() later reads from the
    // answer. The query stays a single list element, spaces and commas included.
    return {cliPath, "--coverage=" + countryCode + ",global", "--json", query};
}

BrowserCoverage::Result BrowserCoverage::parse(int exitStatus, const std::string& standardOutput,
                                               const std::string& standardError,
                                               const std::string& countryCode,
                                               const std::function<void(const std::string&)>& log) {
    Result result;
    result.countryCode = countryCode;
    // Set ahead of the checks so that both early returns report failure; it is cleared once the
    // output has proved to be a JSON object.
    result.failed = true;
    if (exitStatus != 0) {
        if (log) log("BrowsersList failed with error: " + standardError);
        return result;
    }
    JsonError error;
    std::optional<Value> json = parseJson(standardOutput, &error);
    if (!json || !json->isDictionary()) {
        if (log)
            log("BrowsersList ran correctly, but we failed to parse the JSON output with error: " +
                (json ? std::string("not an object") : error.message));
        return result;
    }
    result.failed = false;
    std::vector<Row> mobile, desktop;
    if (const Value* browsers = json->find("browsers"); browsers && browsers->arrayPtr()) {
        for (const Value& entry : *browsers->arrayPtr()) {
            const std::string* text = entry.stringPtr();
            // An entry that is not a string, or has no space between name and version, is skipped
            // and the rest are kept.
            if (!text) continue;
            const std::size_t space = text->find(' ');
            if (space == std::string::npos) continue;
            Row row;
            row.rawName = text->substr(0, space);
            std::string version = text->substr(space + 1);
            if (const std::size_t next = version.find(' '); next != std::string::npos) version.resize(next);
            // Widens each hyphen of a version range: in "15.2-15.3" the hyphen at 4 becomes " - ",
            // giving "15.2 - 15.3", and the search goes on at 7. Without the step of 3 it would
            // find the hyphen just inserted and never end.
            for (std::size_t at = 0; (at = version.find('-', at)) != std::string::npos; at += 3)
                version.replace(at, 1, " - ");
            row.version = version;
            row.name = displayName(row.rawName);
            (isMobile(row.rawName) ? mobile : desktop).push_back(std::move(row));
        }
    }
    // A missing share leaves the Result's initial value, and one that is not a number becomes 0;
    // neither marks the result as failed.
    if (const Value* coverage = json->find("coverage"); coverage && coverage->isDictionary()) {
        if (const Value* g = coverage->find("global")) result.global = g->toReal().value_or(0);
        if (const Value* l = coverage->find(countryCode)) result.local = l->toReal().value_or(0);
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto byName = [&](const Row& a, const Row& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    };
    // The comparison sees only display names, so the stable sort matters: versions of one browser
    // stay in the order the tool listed them.
    std::stable_sort(mobile.begin(), mobile.end(), byName);
    std::stable_sort(desktop.begin(), desktop.end(), byName);
    // Both heading rows are added even when their group is empty, so a successful result has at
    // least two rows.
    result.rows.push_back({"Mobile", "mobile", "", true});
    result.rows.insert(result.rows.end(), mobile.begin(), mobile.end());
    result.rows.push_back({"Desktop", "desktop", "", true});
    result.rows.insert(result.rows.end(), desktop.begin(), desktop.end());
    return result;
}

std::string BrowserCoverage::worldwideText(double percent) {
    return formatted(percent) + "% of users worldwide";
}

std::string BrowserCoverage::countryName(const std::string& countryCode) {
    const QLocale::Territory territory = QLocale::codeToTerritory(QString::fromStdString(countryCode));
    // Qt does not know the code, so the code itself is shown in place of a name.
    if (territory == QLocale::AnyTerritory) return countryCode;
    return QLocale::territoryToString(territory).toStdString();
}

std::string BrowserCoverage::localText(double percent, const std::string& countryCode) {
    // For 81.24 and "US" this gives "81.2% of users in the United States"; "FR" is not in the
    // article set and gives "in France".
    return formatted(percent) + "% of users in " + (takesDefiniteArticle(countryCode) ? "the " : "") +
           countryName(countryCode);
}

std::filesystem::path BrowserCoverage::regionsFolder() {
    return BundledTools::enginesFolder() / "node_modules/caniuse-lite/data/regions";
}

std::string BrowserCoverage::cliPath() {
    return (BundledTools::enginesFolder() / "node_modules/browserslist/cli.js").string();
}

std::shared_ptr<Process> BrowserCoverage::run(const std::string& query, const std::string& countryCode,
                                              const std::weak_ptr<bool>& alive, std::function<void(Result)> done,
                                              std::function<void(const std::string&)> log) {
    ProcessOptions options;
    options.executable = BundledTools::nodeExecutablePath();
    options.arguments = arguments(cliPath(), countryCode, query);
    return Process::runAsync(std::move(options), [countryCode, alive, done = std::move(done),
                                                  log = std::move(log)](const ProcessResult& r) {
        // A tool that cannot start fails like an invalid query.
        const int status = r.launched ? r.terminationStatus : -1;
        // When the tool did not start, the launch error takes the place of standard error and so
        // ends up in parse()'s log line.
        const std::string why = r.launched ? r.standardError : r.launchError;
        std::string logLine;
        // parse() calls its log function before it returns, so the lambda may hold a reference to
        // the local; the text is then copied into the posted call.
        Result result = parse(status, r.standardOutput, why, countryCode,
                              [&logLine](const std::string& line) { logLine = line; });
        MainLoop::post([alive, done, log, logLine, result = std::move(result)] {
            if (!logLine.empty() && log) log(logLine);
            // The result, failed or not, is delivered only if the caller's flag still exists and
            // is true when the main loop gets here. The log line above does not depend on that
            // flag.
            if (auto a = alive.lock(); a && *a) done(result);
        });
    });
}

}  // namespace pelorin
