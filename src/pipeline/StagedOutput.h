#pragma once
// A stylesheet compiler's output written beside its real place first. The
// tool is given a temporary name in the output's folder ("." + the output's
// name + a unique part + `ending`); only when the run succeeded are
// the CSS and its source map moved into place by renaming, so a failed or
// interrupted compile leaves the last good output exactly as it was. The
// references the tool wrote to the temporary names (the CSS's
// sourceMappingURL, the map's "file" and any source naming the staged file)
// are made to name the real output.
//
// The output's folder is opened when the staging begins (below the project's
// folder without following any link, when the project is known) and every
// read, edit, rename and removal afterwards goes through that descriptor, so
// a folder swapped for a link meanwhile leads nothing anywhere; when the
// folder at the output's path is no longer the one opened, nothing is
// installed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class BeneathFolder;

class StagedOutput {
public:
    // `ending` ends the staged name: a tool that decides by the extension
    // whether it was given a file or a folder gets ".pelorin-tmp.css" (an
    // ending without the staging marker gets it put in front).
    // `projectRoot`: the folder below which the output's folder is opened
    // without following links (empty: the project's folder a build met the
    // output in, see BeneathFolder::writeRootOf); none, or one the output
    // does not lie in (a place outside the project the user confirmed): the
    // output's folder as its path leads today.
    explicit StagedOutput(std::string outputPath, const std::string& ending = ".pelorin-tmp",
                          std::string projectRoot = {});
    // Removes whatever staged file is still there.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    const std::string& outputPath() const { return outputPath_; }
    // Where the tool writes its CSS; its source map is this path + ".map".
    const std::string& stagedPath() const { return stagedPath_; }
    std::string stagedMapPath() const { return stagedPath_ + ".map"; }

    // Edits a staged source map's JSON text before it is moved into place.
    using MapEditor = std::function<void(std::string& mapText)>;

    // Moves the staged CSS (and its map, when the tool wrote one) to the
    // output path; an existing output keeps its mode. Nothing when that
    // worked, else why not: "nothing was written" when the tool left no CSS
    // (see wroteNothing()), or the file-system error.
    std::optional<std::string> install(const MapEditor& editMap = {});

    // Whether the last install failed because the tool wrote no CSS.
    bool wroteNothing() const { return wroteNothing_; }

    // Removes the staged files.
    void discard();

    // For a tool in another process that writes a live staged output by
    // its path: the same file named through this process's descriptor of
    // the output's folder ("/proc/<pid>/fd/<n>/<name>"), which reaches the
    // folder opened whatever stands at its path by then. Nothing when
    // `stagedPath` is no live staged output or its folder is not open.
    // `unreachable`, when given, tells whether `stagedPath` is a live
    // staged output whose folder cannot be opened (a link on the way).
    static std::optional<std::string> pathThroughOpenedFolder(const std::string& stagedPath,
                                                              bool* unreachable = nullptr);

    // The output's folder as opened for a tool in another process that
    // writes the staged output (made when missing, as pathThroughOpenedFolder
    // does): handed to the tool (ToolRunner::Request::outputFolder), it
    // keeps the tool's writes in the folder opened. None when it cannot be
    // opened.
    std::shared_ptr<const BeneathFolder> folderForTool();

    // Whether the output's folder is there but cannot be opened below the
    // project's folder (a link on the way to it): nothing may be staged.
    bool folderUnreachable();

    // Writes a staged file (the CSS, or its map when `map`) through the
    // folder opened for it; false when that could not be done.
    bool writeStaged(std::string_view bytes, bool map);

private:
    // The output's folder, opened at the start or at the first use; none
    // when it could not be.
    // `create`: missing folders on the way are made (below the project's
    // folder, without following links).
    const BeneathFolder* folder(bool create = false);
    std::string outputPath_;
    std::string stagedPath_;
    std::string suffix_;  // after the output's name in the staged name
    bool wroteNothing_ = false;
    std::string projectRoot_;
    std::shared_ptr<BeneathFolder> folder_;
    bool folderTried_ = false;
};

}  // namespace pelorin
