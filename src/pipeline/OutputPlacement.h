#pragma once
// The last check before a build writes a file's output: the output's folder,
// with every symbolic link in its path followed, must lie inside the
// project's folder (itself followed to its real place), unless the user
// confirmed a place outside the project here; and nothing is ever written
// through a symbolic link standing at the output's own name (or at its
// source map's), since a tool that opens the name would write wherever the
// link leads. A project cloned from elsewhere can hold such links.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class OutputPlacement {
  public:
    OutputPlacement() = delete;

    // Why the output may not be written at `outputPath`, or nothing when it
    // may. `outsideConfirmed`: the user confirmed this place outside the
    // project, so only the link at the output's name is refused.
    static std::optional<std::string> refusal(const std::string& outputPath, const std::string& projectRoot,
                                              bool outsideConfirmed = false);

    // Writes an output file whole (a temporary file, then a rename): below a
    // project's folder a build met, through folders opened without
    // following any link, so that a link put on the way after the check above
    // leads nowhere; elsewhere (a place outside the project the user
    // confirmed) as its path leads. An existing file keeps its mode.
    static bool write(const std::string& path, std::string_view bytes, bool createFolders,
                      std::string* error);

    // `path` with the links of its existing part followed and the rest
    // normalised; nothing when that cannot be worked out.
    static std::optional<std::string> realPath(const std::string& path);
};

}  // namespace pelorin
