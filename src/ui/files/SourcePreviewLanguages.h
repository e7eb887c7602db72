#pragma once
// Which files the source preview accepts, by the extension of their name,
// and the highlighter language it colours each with. Some extensions are
// previewed as plain text (a grammar without a language).
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class SourcePreviewLanguages {
  public:
    SourcePreviewLanguages() = delete;

    struct Grammar {
        std::optional<std::string> language;  // none: plain text
        friend bool operator==(const Grammar&, const Grammar&) = default;
    };

    // The grammar for an extension (without the dot), compared in lower
    // case; nothing when the extension is not source-previewed.
    static std::optional<Grammar> grammarForExtension(std::string_view extension);
};

}  // namespace pelorin
