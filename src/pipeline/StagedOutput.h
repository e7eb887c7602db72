#pragma once
// A stylesheet compiler's output written beside its real place first. The
// tool is given a temporary name in the output's folder ("." + the output's
// name + a unique part + `ending`); only when the run succeeded are
// the CSS and its source map moved into place by renaming, so a failed or
// interrupted compile leaves the last good output exactly as it was. The
// references the tool wrote to the temporary names (the CSS's
// sourceMappingURL, the map's "file" and any source naming the staged file)
// are made to name the real output.
#include <functional>
#include <optional>
#include <string>

namespace pelorin {

class StagedOutput {
  public:
    // `ending` ends the staged name: a tool that decides by the extension
    // whether it was given a file or a folder gets ".pelorin-tmp.css" (an
    // ending without the staging marker gets it put in front).
    explicit StagedOutput(std::string outputPath, const std::string& ending = ".pelorin-tmp");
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

  private:
    std::string outputPath_;
    std::string stagedPath_;
    std::string suffix_;  // after the output's name in the staged name
    bool wroteNothing_ = false;
};

}  // namespace pelorin
