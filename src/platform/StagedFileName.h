#pragma once
// The names of the files a build writes beside an output before moving them
// into place: "." + the output's name + "." + the writing process's id + "-"
// + a number + ".pelorin-tmp", optionally followed by the output's own
// extension (for tools that decide by it) and by ".map" (the staged source
// map). A process that is killed while writing leaves them behind; they are
// recognised by this shape and by their writer no longer running.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class StagedFileName {
  public:
    StagedFileName() = delete;

    static constexpr std::string_view marker = ".pelorin-tmp";

    // The part after the output's name in a new staged name of this
    // process: "." + pid + "-" + a number unique in the process + marker +
    // `extension` ("" or ".css" and the like).
    static std::string newSuffix(std::string_view extension = {});

    // The id of the process that wrote a file of this name, when the name
    // has the shape of a staged name.
    static std::optional<long> writerOf(std::string_view name);

    // The name of the output that a staged file of this name stands for
    // ("main.css" for ".main.css.4021-7.pelorin-tmp.css"; the output's map,
    // "main.css.map", for a staged map), when the name has that shape.
    static std::optional<std::string> outputNameOf(std::string_view name);

    // The text with each staged name in it, alone or at the end of a path,
    // replaced by its output's name: what the user reads names the files
    // they know, never the names a build writes on the way.
    static std::string withOutputNames(std::string_view text);

    // A staged name whose writer is gone: no process has its id. Never one
    // of this process's own.
    static bool isLeftOver(std::string_view name);

    // Removes the left-over staged files (regular files only) in the folder
    // and below it, and the files that `alsoLeftOver` accepts, without
    // following links and without entering ".git" or "node_modules". The
    // paths removed.
    static std::vector<std::filesystem::path> removeLeftOvers(
        const std::filesystem::path& folder,
        const std::function<bool(const std::filesystem::path& file)>& alsoLeftOver = {});
};

}  // namespace pelorin
