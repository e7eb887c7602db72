#pragma once
// What the file inspector's shared Output section shows for the files a
// pane shows, and what the pane does with its own options and its footer
// button: worked out from the pane's description of its files alone.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/SharedConstants.h"

namespace pelorin {

struct SharedOutputSectionRequest {
    std::optional<std::string> firstFileOutputAbbreviatedPath;
    std::int64_t firstFileAction = 0;  // 0 process, 1 ignore, 2 copy
    bool firstFileLocksOutputPath = false;
    bool allFilesHaveSameAction = true;
    bool atLeastOneFileHasCompileAction = false;
    ProcessingTerm processingTerm = ProcessingTerm::process;
    std::int64_t filesCount = 1;
    // The tool decides the output path: no lock, no choice.
    bool disableOutputPathSelection = false;
    std::optional<std::string> outputPathNote;
};

struct SharedOutputSectionState {
    std::string heading;
    // The pop-up's items: ignore (tag 1), process (tag 0), copy (tag 2).
    std::array<std::string, 3> popUpTitles;
    // The action (tag) selected; none selects nothing.
    std::optional<std::int64_t> selectedAction;
    std::string subtitle;
    std::string path;
    bool lockOn = false;
    bool lockAndChooseVisible = false;
    // The options placeholder's text; none leaves it as it was.
    std::optional<std::string> placeholderText;
    std::optional<std::string> note;
    bool shouldUseOptionsPlaceholderPane = false;
    std::string suggestedButtonTitle;

    static SharedOutputSectionState of(const SharedOutputSectionRequest& request);

    static constexpr std::int64_t popUpTags[3] = {1, 0, 2};
};

}  // namespace pelorin
