#pragma once
// What the Markdown service does for one request: renders a MultiMarkdown
// file with pandoc (reading "markdown_mmd", the MultiMarkdown syntax) into
// the requested format, or packs it as a TextBundle or TextPack itself.
// The format numbers and option bits are those of the compile request.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class MarkdownRenderer {
  public:
    MarkdownRenderer() = delete;

    // Format numbers.
    enum Format : int {
        html = 0, epub = 1, latex = 2, beamer = 3, memoir = 4, flatOpenDocument = 5, openDocument = 6,
        textBundle = 7, textPack = 8, multiMarkdown = 11,
    };
    // Option bits.
    enum Option : std::int64_t {
        compatibility = 0x1, complete = 0x2, snippet = 0x4, smartQuotes = 0x8, footnotes = 0x10, noLabels = 0x20,
        processHTML = 0x40, noMetadata = 0x80, obfuscateEmail = 0x100, critic = 0x200, criticAccept = 0x400,
        criticReject = 0x800, randomFootnotes = 0x1000, transclusion = 0x2000,
    };

    struct Result {
        int resultType = 1;  // 1 success, 2 with warnings, 3 error
        std::vector<std::string> messages;
    };

    // pandoc's reader, writer and their options for a format and option
    // bits, without the files.
    static std::vector<std::string> pandocOptions(int format, std::int64_t options);

    // The text with its CriticMarkup changes accepted (or rejected), their
    // highlights kept as plain text and their comments removed.
    static std::string resolveCriticMarkup(const std::string& text, bool accept);

    // The text with every "{{file}}" replaced by that file's text (without
    // its metadata), found in `folder` or the folder the text's "Transclude
    // Base" metadata names; "{{file.*}}" takes the extension of the output
    // format. Transcluded files transclude from their own folder; a file
    // that is missing, already being transcluded, or whose real path lies
    // outside `allowed` (`folder` when empty) stays as written.
    static std::string transclude(const std::string& text, const std::filesystem::path& folder, int format,
                                  const std::filesystem::path& allowed = {});

    // Renders `inputPath` into `outputPath`; never throws. Transcluded files
    // and a bundle's images are taken only from inside `projectFolder` (the
    // input's folder when empty).
    static Result compile(const std::string& inputPath, const std::string& outputPath, int format,
                          std::int64_t options, const std::string& projectFolder = {});

    // The text as an HTML fragment; absent when pandoc fails.
    static std::optional<std::string> renderForDisplay(const std::string& markdown);

    // The pandoc program: $PELORIN_PANDOC when set, else /usr/bin/pandoc.
    static std::string pandocPath();
};

}  // namespace pelorin
