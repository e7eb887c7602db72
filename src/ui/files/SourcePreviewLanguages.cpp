/*
 * Answers lookups from a table that is built once, on the first call, and only read after that.
 * The rows pair one language with several extensions and are turned into a map with one entry per
 * extension. The result has two levels: nothing at all for an extension that is not listed, and a
 * grammar without a language for one listed as plain text.
 */
#include "ui/files/SourcePreviewLanguages.h"

#include <unordered_map>

#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

const std::unordered_map<std::string, std::optional<std::string>>& grammarsByExtension() {
    static const auto table = [] {
        struct Row {
            const char* language;  // nullptr: plain text
            std::initializer_list<const char*> extensions;
        };
        // New extensions go in lower case and without the dot: the lookup lowercases its key, so
        // an entry with a capital would not be found.
        const Row rows[] = {
            {"css", {"css"}},
            {"scss", {"scss", "sass"}},
            {"less", {"less"}},
            {"stylus", {"styl", "stylus"}},
            {"javascript", {"js", "mjs", "cjs", "jsx"}},
            {"typescript", {"ts", "tsx", "mts", "cts"}},
            {"coffeescript", {"coffee", "litcoffee"}},
            {"json", {"json"}},
            {"xml", {"kit", "xml", "vue", "svelte"}},
            {"haml", {"haml"}},
            {"php", {"php", "phtml"}},
            {"ruby", {"rb", "rake"}},
            {"erb", {"erb"}},
            {"python", {"py"}},
            {"go", {"go"}},
            {"rust", {"rs"}},
            {"java", {"java"}},
            {"kotlin", {"kt", "kts"}},
            {"c", {"c", "h"}},
            {"cpp", {"cpp", "cc", "cxx", "hpp"}},
            {"objectivec", {"m", "mm"}},
            {"swift", {"swift"}},
            {"csharp", {"cs"}},
            {"bash", {"sh", "bash", "zsh"}},
            {"perl", {"pl", "pm"}},
            {"lua", {"lua"}},
            {"sql", {"sql"}},
            {"yaml", {"yaml", "yml"}},
            {"ini", {"toml", "ini", "env"}},
            {"twig", {"twig"}},
            {"handlebars", {"hbs", "handlebars"}},
            {"dart", {"dart"}},
            {"scala", {"scala"}},
            {"elixir", {"ex", "exs"}},
            {"julia", {"jl"}},
            {"graphql", {"graphql", "gql"}},
            {"r", {"r"}},
            {"diff", {"diff", "patch"}},
            {nullptr, {"pug", "jade", "slim", "txt"}},
        };
        std::unordered_map<std::string, std::optional<std::string>> map;
        for (const Row& row : rows) {
            for (const char* extension : row.extensions) {
                // The map holds its own copies of the strings. emplace() keeps the first entry, so
                // an extension listed in two rows would stay with the earlier one.
                map.emplace(extension, row.language ? std::optional<std::string>(row.language) : std::nullopt);
            }
        }
        return map;
    }();
    return table;
}

}  // namespace

std::optional<SourcePreviewLanguages::Grammar> SourcePreviewLanguages::grammarForExtension(std::string_view extension) {
    const auto& table = grammarsByExtension();
    const auto found = table.find(asciiLowercased(extension));
    if (found == table.end()) {
        return std::nullopt;
    }
    // The language inside may still be empty: "TXT" is found as "txt" and gives a Grammar without
    // a language.
    return Grammar{found->second};
}

}  // namespace pelorin
