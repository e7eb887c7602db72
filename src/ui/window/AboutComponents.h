#pragma once
// The components list of the About window: the compilers, checkers, image
// optimisers, tools, package manager and frameworks that ship in the
// engines folder, each with a credit line, its home page and where its
// version comes from (a fixed text, or a look-up that reads the package's
// manifest or runs the tool). A tool that is not there reads "Unknown",
// without the missing-components alert.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

struct EngineVersion {
    // A fixed text, or (when `resolve` is set) the text the look-up gives.
    // The look-up may block: it runs off the main thread.
    std::string fixed;
    std::function<std::string()> resolve;

    static EngineVersion text(std::string fixedText);
    // The "version" of `folder`/package.json.
    static EngineVersion manifest(std::filesystem::path folder, std::string description);
    // What the executable prints for `arguments`, with `prefix` removed.
    static EngineVersion reported(std::filesystem::path executable, std::vector<std::string> arguments,
                                  std::string prefix, std::string description);
    // The text now (runs the look-up on the calling thread).
    std::string string() const { return resolve ? resolve() : fixed; }
};

struct EngineEntry {
    std::string name;
    std::string author;
    std::string urlString;
    EngineVersion version;
};

struct EngineSection {
    std::string title;
    std::vector<EngineEntry> entries;
};

class AboutComponents {
public:
    AboutComponents() = delete;
    // The seven sections for the engines folder `engines`, in order.
    static std::vector<EngineSection> sections(const std::filesystem::path& engines);
    // The processor's folder of the Dart Sass runtime ("x86" or "arm").
    static std::string dartSassFolder();
};

}  // namespace pelorin
