#pragma once
// What a browserslist query covers, from the browserslist tool of the
// engines folder run as
//   node .../browserslist/cli.js --coverage=<C>,global --json <query>
// where C is the user's country when the tool has usage data for it, and
// "US" otherwise. The result lists the selected browsers, mobile ones
// first, each group under a heading row.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class Process;

class BrowserCoverage {
  public:
    struct Row {
        std::string name;     // display name, or the group's heading
        std::string rawName;  // the tool's name ("and_chr"), "mobile"/"desktop" for headings
        std::string version;  // a range written with " - "
        bool isGroup = false;

        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Result {
        bool failed = false;
        std::vector<Row> rows;  // empty for a failed run
        double global = 0;      // percent
        double local = 0;       // percent
        std::string countryCode;
    };

    // The display name of a raw browser name; "[Unknown Browser]" for one
    // not known.
    static std::string displayName(const std::string& rawName);
    static bool isMobile(const std::string& rawName);
    // Country names that read with "the " before them ("the United States").
    static bool takesDefiniteArticle(const std::string& countryCode);

    // The country asked about: the locale's region when the tool has data
    // for it in `regionsFolder` (<code>.js), else "US".
    static std::string countryFor(const std::optional<std::string>& localeRegion,
                                  const std::filesystem::path& regionsFolder);
    // The tool's arguments after node.
    static std::vector<std::string> arguments(const std::string& cliPath, const std::string& countryCode,
                                              const std::string& query);
    // Reads a run's outcome; failures go to `log` with the reason.
    static Result parse(int exitStatus, const std::string& standardOutput, const std::string& standardError,
                        const std::string& countryCode, const std::function<void(const std::string&)>& log);

    // "12.3% of users worldwide" and "4.5% of users in the United States"
    // (the country's name in English).
    static std::string worldwideText(double percent);
    static std::string localText(double percent, const std::string& countryCode);
    static std::string countryName(const std::string& countryCode);

    // Runs the tool of the engines folder in the background; `log` (with a
    // failure's line) and `done` are called on the main loop, `done` only
    // while `alive` holds.
    static std::shared_ptr<Process> run(const std::string& query, const std::string& countryCode,
                                        const std::weak_ptr<bool>& alive, std::function<void(Result)> done,
                                        std::function<void(const std::string&)> log);
    // The region data folder and the tool's script in the engines folder.
    static std::filesystem::path regionsFolder();
    static std::string cliPath();
};

}  // namespace pelorin
