#pragma once
// The text that teaches a coding agent how to drive Pelorin: a Markdown
// skill file that points the agent at the command-line client. Written whole
// (with its front matter) into files the installer owns, or as a block
// between two marker lines into a file somebody else owns.
#include <string>
#include <string_view>

namespace pelorin {

class AgentSkillTemplate {
  public:
    // Raised when the text changes; the tooling is offered again to users
    // who were offered an older version.
    static constexpr int version = 3;
    static constexpr const char* beginMarker = "<!-- BEGIN Pelorin -->";
    static constexpr const char* endMarker = "<!-- END Pelorin -->";

    // The whole text, or only the body (from "# Pelorin" on), with the
    // client's path on a line of its own, inserted as it is.
    static std::string text(bool includingFrontMatter, std::string_view binaryPath);
    // The begin marker line, the body, the end marker line.
    static std::string markedBlock(std::string_view binaryPath);
    // Whether `text` is exactly text(true, p) for some one-line path p: the
    // file is the one the installer wrote, not changed since.
    static bool isInstalledText(std::string_view text);
};

}  // namespace pelorin
